#include "core/workbook/ContentKind.h"

#include "core/workbook/CompoundFile.h"

namespace phoneloc {

ContentKind KindOfContent(std::string_view head) {
  using namespace std::string_view_literals;
  // A local file header, or the end record of an empty archive.
  if (head.starts_with("PK\x03\x04"sv) || head.starts_with("PK\x05\x06"sv)) return ContentKind::Xlsx;
  if (CompoundFile::HasSignature(head)) return ContentKind::Xls;
  // The BOF record of Excel 2.x, 3.0 and 4.0: no text begins with a tab
  // followed by a NUL.
  if (head.size() >= 2 && head[0] == '\x09' && (head[1] == '\0' || head[1] == '\x02' || head[1] == '\x04'))
    return ContentKind::Xls;
  return ContentKind::Text;
}

}  // namespace phoneloc
