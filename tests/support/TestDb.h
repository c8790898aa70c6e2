#pragma once
// Small location databases made in the tests.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Reporter.h"
#include "core/lookup/AppCore.h"

namespace phoneloc::test {

struct LocRow {
  std::string num, province, city, areaCode, postCode, runComp;
};

// Writes a database of the program's format with these rows (in this
// order) and, unless date is null, one UPDATEDATE row.
void MakeTestDatabase(const std::filesystem::path& file, const std::vector<LocRow>& rows,
                      const char* date = "2026-11-01");

// Runs SQL statements on a new or existing database file.
void ExecSql(const std::filesystem::path& file, const std::string& sql);

// A handful of rows used across tests: 1380013 Beijing, 1391234 Changzhou,
// area codes 010, 0755, 0519, and a second 0755 row for another city.
std::vector<LocRow> SampleRows();

// The program's core over a new database of SampleRows() in dir, loaded;
// null (with a test failure) when it does not load.
std::unique_ptr<AppCore> OpenSampleCore(const std::filesystem::path& dir, Reporter& reporter);

}  // namespace phoneloc::test
