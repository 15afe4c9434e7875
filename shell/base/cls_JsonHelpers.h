#pragma once
// Date texts of the web API, base64 for file contents, and GUID texts.
//
// Date-time values are doubles counting days since 1899-12-30; the fraction is the time of day
// (before 1899-12-30 the value is negative and the fraction's absolute value is the time).
// 0.0 stands for "no date" here.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A text that is not the number or the date it should be.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss" to a date-time, reading fields by character position
// only. Empty text and year 0 give 0.0. Throws EConvertError for a field that is not a number
// or a date or time that does not exist.
double StrToDateTimeISO(std::string_view Text);

// "yyyy-mm-dd" when Value has no fraction, else "yyyy-mm-ddThh:nn:ss" (time rounded to the
// millisecond first, so a value a hair before midnight reads as the next day's 00:00:00).
// Always ":" between the time fields, whatever the user's locale. Throws EConvertError for a
// value that is not finite or far outside any calendar.
std::string DateTimeToStrISO(double Value);

// Decodes base64 leniently: characters outside the alphabet are skipped, "=" ends a group and
// an incomplete group yields the bytes it holds. nullopt only for empty text.
std::optional<std::string> Base64ToStream(std::string_view Text);

// Decodes base64 strictly: blanks and line breaks are skipped, anything else outside the
// alphabet, or text after the padding, gives nullopt. For values that must be base64 or nothing.
std::optional<std::string> Base64DecodeStrict(std::string_view Text);

// Encodes bytes as base64 with "=" padding and CR LF after every 76 characters (also after the
// last line when it is exactly 76 long).
std::string StreamToBase64(std::string_view Stream);

// True when Text is a GUID: 32 hex digits (any case) grouped 8-4-4-4-12, each dash optional,
// bare or enclosed in one pair of braces or of parentheses.
bool IsGuidText(std::string_view Text);

// Rounds to the nearest integer, halves to even (the rounding of the original arithmetic).
int64_t RoundHalfEven(long double Value);

// The date Months calendar months after Date's day (before it for a negative count), keeping
// the day of the month, lowered to the last day of a shorter month; the time is dropped.
// Throws EConvertError when Date or the result lies outside the years 1 to 9999.
double IncDateMonths(double Date, int64_t Months);
