#include "ui/frame/UserError.h"

#include <new>

#include "core/base/InputFile.h"
#include "core/export/Export.h"
#include "core/locdata/DbImport.h"
#include "core/workbook/SheetData.h"

namespace phoneloc::ui {

std::string UserErrorText(const std::exception& e, std::string_view fallback) {
  if (const auto* import = dynamic_cast<const phoneloc::ImportError*>(&e)) return import->UserText();
  if (const auto* input = dynamic_cast<const phoneloc::InputFileError*>(&e))
    return "无法读取文件“" + input->Path().string() + "”：" + input->Reason();
  // These say it in Chinese already and keep their detail apart.
  if (dynamic_cast<const phoneloc::WorkbookError*>(&e) || dynamic_cast<const phoneloc::ExportFailed*>(&e) ||
      dynamic_cast<const phoneloc::ExportRefused*>(&e))
    return e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足。";
  return std::string(fallback);
}

}  // namespace phoneloc::ui
