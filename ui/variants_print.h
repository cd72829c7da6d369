#pragma once

#include <QString>
#include <cstdint>

#include "core/work_definition.h"

class QPagedPaintDevice;

// Paper variants of a work laid out on pages: the sheets for the desks and the teacher's key.
namespace radix::ui {

/// What a printout of variants holds.
struct VariantsPrintout {
    WorkDefinition work;
    QString title;           ///< the first line of every sheet
    std::int64_t first = 1;  ///< the number of the first variant
    int count = 30;          ///< how many variants, one after another
    bool variants = true;    ///< the sheets themselves; off for a key of its own
    bool key = true;         ///< the key after the sheets
    bool solutions = false;  ///< each task's worked solution in the key
};

inline constexpr int kMostVariants = 500;
inline constexpr int kDefaultVariants = 30;

/// Asks `device` for A4 with margins of 15 mm, the page the layout is made for.
void AskForA4(QPagedPaintDevice& device);

/// Lays the printout on the pages of `device`, whatever their size: each variant from a new page,
/// its tasks never cut across two pages, then the key; every page numbered at its foot. Gives the
/// number of pages, 0 when the device would not start.
int PrintVariants(QPagedPaintDevice& device, const VariantsPrintout& printout);

/// Writes the printout as a PDF file, replacing it only once it is whole; false, with a
/// Russian reason in `error`, when it could not be written.
bool WriteVariantsPdf(const QString& file, const VariantsPrintout& printout, QString& error);

/// The file a key of its own is written to beside the variants' PDF: "урок.pdf" gives
/// "урок-ключ.pdf".
QString SeparateKeyFile(const QString& variantsFile);

}  // namespace radix::ui
