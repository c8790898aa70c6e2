#pragma once
// The XML export, for programs that read the result.
//
// Layout (version 1), UTF-8:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <phoneloc-export version="1">
//   <columns>
//   <column index="1" caption="手机号码"/>
//   <column index="2" caption="归属地省份"/>
//   </columns>
//   <rows>
//   <row><cell>13800138000</cell><cell>北京</cell></row>
//   <row><cell>12345</cell><cell/></row>
//   </rows>
//   </phoneloc-export>
//
// - columns lists every column once, in order; index counts from 1.
// - rows holds one row per data row in the order shown; every row has
//   exactly one cell per column, in column order; an empty text is <cell/>.
// - Texts are escaped (&amp; &lt; &gt; &quot;); CR is written as &#13;, and
//   in captions TAB and LF as &#9; and &#10;, so a parser returns them
//   unchanged. Characters XML 1.0 cannot carry (controls other than TAB, LF
//   and CR; U+FFFE, U+FFFF) are left out, and malformed UTF-8 becomes U+FFFD.
// - Line breaks between elements are for reading only.
#include <filesystem>

#include "core/export/ExportSource.h"

namespace phoneloc {

// Throws std::exception on failure; an existing file is then left as it was.
void WriteXml(const ExportSource& source, const std::filesystem::path& file);

}  // namespace phoneloc
