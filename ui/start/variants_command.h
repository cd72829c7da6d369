#pragma once

// `radix --variants`: paper variants written to a PDF without a window.
namespace radix::ui {

struct VariantsRequest;

/// Writes the PDF the request asks for; gives 0, or 1 after a Russian reason on standard error
/// when the work file is rejected or the PDF cannot be written. Needs a GUI application.
int WriteVariantsPdfFile(const VariantsRequest& request);

/// The whole command: an application on the offscreen platform, so that it works in a
/// terminal without a display, then `WriteVariantsPdfFile`.
int RunVariantsCommand(int argc, char* argv[]);

}  // namespace radix::ui
