#pragma once
// Showing a meter photo: the picture scaled to the window, with its room and month.
#include <QString>

class QDialog;
class QWidget;

namespace tw {

// A window with the picture at `path` (or a note that it cannot be shown).
QDialog *MeterPhotoDialog(const QString &path, const QString &caption, QWidget *parent);
// Asks for a picture file of a meter; empty when none is chosen.
QString ChooseMeterPhoto(QWidget *parent);
// Shows it modally.
void ShowMeterPhoto(const QString &path, const QString &caption, QWidget *parent);

} // namespace tw
