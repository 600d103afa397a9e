// An identification as aafident prints it, of an AAF file or an MXF file:
// text a line a property, or JSON, from the one Identification table.
#pragma once

#include <aafpack/AAFFile.h>

#include <iosfwd>
#include <string>

namespace aafpack {

class TJsonWriter;

/// What a date's fraction counts: AAF's hundredths of a second, or MXF's
/// quarter-milliseconds (units of 4 ms).
enum class TDateFraction { Hundredths, QuarterMilliseconds };

/// A UID as the component prints its UID.
std::string UIDText(const aaf::aafUID_t& id);
/// "2024-01-07 14:55:05.00" (hundredths) or ".250" (milliseconds from MXF's
/// quarter-milliseconds).
std::string DateText(const TAAFTimeStamp& t, TDateFraction fraction);
/// One line a property, the values in one column.
void Line(std::ostream& out, const std::string& name, const std::string& value);
/// Every property the identification holds, what it lacks and what its class
/// does not define, a line each.
void PrintIdentification(const TAAFIdentification& id, std::ostream& out,
                         TDateFraction fraction = TDateFraction::Hundredths);
/// A date as JSON: its numbers by name.
void WriteDate(TJsonWriter& json, const TAAFTimeStamp& t, TDateFraction fraction);
/// The identification as one JSON object, with the standard's names.
void WriteIdentification(TJsonWriter& json, const TAAFIdentification& id,
                         TDateFraction fraction = TDateFraction::Hundredths);

}  // namespace aafpack
