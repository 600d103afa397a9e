// Values as text output shows them: a file's or a description's text may
// hold control characters, which a terminal would obey (a colour, a line of
// its own); each is shown in its C-escape form instead. JSON keeps its own
// escapes, and raw output stays raw.
#pragma once

#include <string>
#include <string_view>

namespace aafpack {

/// `text` with each control character (C0, DEL, C1) in its C-escape form:
/// \a \b \t \n \v \f \r \e, else \xHH (C0, DEL) or \uHHHH (C1); everything
/// else as it stands.
std::u16string Printable(std::u16string_view text);

/// The same for 8-bit text in the system's encoding (UTF-8 on Linux, where
/// a C1 character is its two bytes and a byte that is no part of a UTF-8
/// character is \xHH; the ANSI code page on Windows, where every byte is a
/// character).
std::string Printable(std::string_view text);

}  // namespace aafpack
