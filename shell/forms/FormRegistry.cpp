/*
 * Keeps one process-wide table from form code to factory. Registering an empty factory removes the
 * code, and createForm answers nullptr for a code that has none.
 */
#include "shell/forms/FormRegistry.h"

#include <QHash>
#include <algorithm>

namespace tw {

namespace {
QHash<int, FormFactory> &factories()
{
    static QHash<int, FormFactory> map;
    return map;
}
} // namespace

void registerForm(int code, FormFactory factory)
{
    if (factory)
        factories().insert(code, std::move(factory));
    else
        factories().remove(code);
}

void unregisterForm(int code) { factories().remove(code); }

bool hasForm(int code) { return factories().contains(code); }

QList<int> registeredFormCodes()
{
    // keys() come in hash order, so sorting is what makes the list ascending.
    QList<int> codes = factories().keys();
    std::sort(codes.begin(), codes.end());
    return codes;
}

QDialog *createForm(int code, QWidget *parent)
{
    const auto it = factories().constFind(code);
    return it == factories().constEnd() ? nullptr : (*it)(parent);
}

} // namespace tw
