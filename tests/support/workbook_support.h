// The independent workbook tools of the tests: openpyxl (Debian's
// python3-openpyxl) reads and writes .xlsx, xlwt (Debian's python3-xlwt)
// writes .xls.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace workbooktest {

// Wraps text in single quotes for the shell and turns each quote inside it into '\'' (close,
// escaped quote, reopen); for example it's becomes 'it'\''s'.
inline std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Collects the command's whole standard output through popen; status receives pclose's wait
// status, so 0 means the command exited with 0. If popen fails, the output is empty and status
// keeps the caller's value.
inline std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

inline std::string tool() { return std::string(DAYBOOK_SOURCE_DIR) + "/tests/addressbook/"; }

inline bool writeXlsx(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
  // Starts at -1, so a popen that fails counts as a failed write.
  int status = -1;
  // The rows travel to workbook_tool.py as a single JSON argument, quoted so that no cell text can
  // break the command line.
  runCommand("/usr/bin/python3 " + tool() + "workbook_tool.py write " + quoted(path) + " " +
                 quoted(nlohmann::json(rows).dump()),
             &status);
  return status == 0;
}

inline bool writeXls(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
  int status = -1;
  runCommand("/usr/bin/python3 " + tool() + "workbook_tool.py write-xls " + quoted(path) + " " +
                 quoted(nlohmann::json(rows).dump()),
             &status);
  return status == 0;
}

// {"title": ..., "rows": [[...]], "fonts": [...]} as openpyxl reads the file.
inline nlohmann::json readXlsx(const std::string& path) {
  const std::string out = runCommand("/usr/bin/python3 " + tool() + "workbook_tool.py dump " + quoted(path));
  // With exceptions off, output that is empty or not JSON gives a discarded value instead of
  // throwing.
  return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace workbooktest
