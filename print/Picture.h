#pragma once
// Documents as pictures for a phone: a prepared report drawn as one PNG as
// wide as a phone's screen and as tall as its content, to be pasted into a
// chat or sent as a file.
#include "print/ReportEngine.h"

#include <QImage>

namespace tw {

// The width the picture's text is laid out in (device-independent pixels, a
// phone's screen) and the pixels drawn per unit, so that the text stays sharp
// on phones' dense screens.
inline constexpr int kPictureWidth = 390;
inline constexpr int kPictureScale = 2;

// The prepared report as one picture kPictureWidth * kPictureScale pixels
// wide, on white. Throws UserError when the report is not prepared.
QImage renderPicture(const Report &report, int width = kPictureWidth, int scale = kPictureScale);

// A file name made of a room number: characters a file system refuses
// become "_"; an empty text becomes "未命名".
QString pictureFileName(const QString &room);

} // namespace tw
