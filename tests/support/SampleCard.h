#pragma once
// A card as a reader delivers it, for the tests of the card reader and its window.
#include "registry/CardReader.h"

namespace tw::test {

inline IdCard sampleCard()
{
    IdCard c;
    c.name = QStringLiteral("欧阳娜娜");
    c.sex = QStringLiteral("女");
    c.ethnic = QStringLiteral("汉");
    c.birth = QStringLiteral("1990-03-07");
    c.address = QStringLiteral("湖北省武汉市洪山区珞喻路1号");
    c.number = QStringLiteral("42011119900307002X");
    c.authority = QStringLiteral("武汉市公安局洪山分局");
    return c;
}

} // namespace tw::test
