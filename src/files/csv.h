// Comma-separated text: records with fields quoted where they hold a comma, a quote or a line
// end (quotes doubled inside), a header row naming the columns, and the line on which each
// record starts, for messages.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace darock {

struct CsvRecord {
    int line = 0;
    std::vector<std::string> cells;
};

// Blank lines are skipped; a CR before a line end is dropped. False with the reason when a
// quote is not closed.
bool parse_csv_text(const std::string& text, std::vector<CsvRecord>& rows, std::string& why);

// A CSV file's columns by header name. Checks the header against the columns known and those
// that must be there; cells are read by name.
class CsvTable {
  public:
    // False with the reason: no header, a column named twice, a column not known, one that
    // must be there missing, a row with more cells than the header.
    bool read(const std::string& text, const std::vector<std::string>& known,
              const std::vector<std::string>& required, std::string& why);
    size_t rows() const { return rows_.size(); }
    int line(size_t row) const { return rows_[row].line; }
    bool has(const std::string& column) const { return at_.count(column) != 0; }
    // The cell with blanks around it removed; "" for a column absent or a short row.
    std::string cell(size_t row, const std::string& column) const;

  private:
    std::vector<CsvRecord> rows_;
    std::map<std::string, size_t> at_;
};

// A whole cell as a finite number; nullopt for an empty cell. False with `why` for text that
// is no number.
bool csv_number(const std::string& cell, std::optional<double>& out);

// A field as a CSV cell: quoted when it must be.
std::string csv_quote(const std::string& s);

}  // namespace darock
