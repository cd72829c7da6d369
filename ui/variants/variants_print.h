#pragma once

#include <QString>

#include "ui/common/variants_window.h"

class QPagedPaintDevice;

// Paper variants of a work laid out on pages: the sheets for the desks and the teacher's key.
namespace radix::ui {

/// The height of a line of handwriting on the sheets: a pupil's writing in a lined exercise
/// book takes about 8 mm.
inline constexpr double kWritingLineMillimetres = 8;

inline constexpr int kMostVariants = 500;
inline constexpr int kDefaultVariants = 30;

/// Asks `device` for A4 with margins of 15 mm, the page the layout is made for.
void AskForA4(QPagedPaintDevice& device);

/// Whether the printout goes two variants a page: asked for, and every variant fits on half
/// of a landscape A4 page.
bool PrintsTwoUp(QPagedPaintDevice& device, const VariantsPrintout& printout);

/// Lays the printout on the pages of `device`: each variant on sheets of its own, numbered
/// within it ("Вариант 7 — лист 1 из 2"), each task with the room its worked solution needs
/// and a share of the sheet's spare room, never cut across two sheets; then the key. A sheet
/// is a page, or half a landscape page when `PrintsTwoUp`, which turns the page. Gives the
/// number of pages, 0 when the device would not start.
int PrintVariants(QPagedPaintDevice& device, const VariantsPrintout& printout);

/// The class list of a text file, UTF-8, one "Фамилия Имя" a line (blank lines left out); or,
/// for a result file, the names of its reports, each once, in the order they came. False,
/// with a Russian reason in `error`, when it cannot be read or names nobody.
bool ReadStudentList(const QString& file, QStringList& students, QString& error);

/// Writes the printout as a PDF file, replacing it only once it is whole; false, with a
/// Russian reason in `error`, when it could not be written.
bool WriteVariantsPdf(const QString& file, const VariantsPrintout& printout, QString& error);

/// The file a key of its own is written to beside the variants' PDF: "урок.pdf" gives
/// "урок-ключ.pdf".
QString SeparateKeyFile(const QString& variantsFile);

}  // namespace radix::ui
