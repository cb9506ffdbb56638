#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The CSV reading every import of this program shares: commas separate fields, which are not
// trimmed. A field is quoted only when its first byte is a double quote: it may then hold commas
// and line ends, a doubled quote stands for one quote, and its closing quote must stand right
// before a comma, a line end or the end of the text. A quote anywhere else is an ordinary byte.
// A line ends at LF, CR LF or a CR alone.

struct CsvRecordLimits {
    // UTF-16 code units of one field, as the user counts characters.
    std::size_t field_units = std::numeric_limits<std::size_t>::max();
    // Fields of one record: a file of commas stops there instead of growing millions of fields.
    std::size_t fields = std::numeric_limits<std::size_t>::max();
};

enum class CsvRecordFault { kUnclosedQuote, kFieldTooLong, kTooManyFields };

// Why a record was refused: the 1-based line where the field at fault starts and its 1-based
// column.
struct CsvRecordRefusal {
    CsvRecordFault fault = CsvRecordFault::kUnclosedQuote;
    std::size_t line = 0;
    std::size_t column = 0;
};

// Reads the record that starts at `at` into `fields` and moves `at` past its line end; `line` is
// the 1-based line at `at` and follows it. False with the refusal for a quote that does not close
// at its field's end or a limit passed.
bool ReadCsvRecord(std::string_view text, std::size_t& at, std::size_t& line, std::vector<std::string>& fields,
                   const CsvRecordLimits& limits, CsvRecordRefusal& refusal);

// LF, CR LF and a CR alone each end one line.
std::size_t CountCsvLineEnds(std::string_view text);

// UTF-16 code units of a UTF-8 text.
std::size_t Utf16Units(std::string_view utf8);

// The 1-based line that holds the first byte which is not strict UTF-8; 0 for UTF-8 text.
std::size_t FirstNonUtf8Line(std::string_view text);

// Empty for UTF-8 text (its byte-order mark already removed). Otherwise what the text is, for the
// user's message: "CSV 为 UTF-16LE 编码" (UTF-16 or UTF-32, told by the byte-order mark or by
// the zero bytes of ASCII text), "CSV 第 n 行为 GBK 编码" when the whole text reads as GBK, else
// "CSV 第 n 行不是 UTF-8 编码", n being the first line that is not UTF-8.
std::string CsvEncodingProblem(std::string_view text);

// Empty for a text without a NUL byte, which no text of the project holds as the user meant it.
// Otherwise "CSV 第 n 行含 NUL 字节（0x00），请删去后再导入" for the first such line. Asked of a text
// CsvEncodingProblem found no fault in: wide encodings hold zero bytes of their own.
std::string CsvNulProblem(std::string_view text);
