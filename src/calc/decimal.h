#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pavlon {

// Exact signed fixed-point decimal for money and rates: an int64 count of
// 10^-8 units (eight decimals; range about +/-92 billion).
//
// Why eight: amounts carry two decimals and the rules' rates at most four
// (0.0055 is the finest), so every product the rules form has at most six
// decimals and is exact. A product of two values with more decimals than that
// is rounded half away from zero at the eighth decimal. Sums, differences and
// products that leave the range saturate to the overflow value, which stays
// overflow through further arithmetic and is reported by IsOverflow().
// GCC's 128-bit integer, for exact intermediate products and sums.
__extension__ using Int128 = __int128;

class Decimal {
 public:
  static constexpr int kScale = 8;
  static constexpr int64_t kOne = 100'000'000;  // 10^kScale

  constexpr Decimal() = default;  // 0

  static constexpr Decimal FromInt(int64_t whole) { return Checked(static_cast<Int128>(whole) * kOne); }
  static constexpr Decimal FromCents(int64_t cents) { return Checked(static_cast<Int128>(cents) * (kOne / 100)); }
  // units × 10^-places, e.g. FromScaled(15, 3) is 0.015; places 0..kScale.
  static constexpr Decimal FromScaled(int64_t units, int places) {
    return Checked(static_cast<Int128>(units) * Pow10(kScale - places));
  }
  // Plain decimal text: optional sign, digits, optional point and up to eight
  // decimals ("1234.56", "-0.50", "7", ".5", "5."). No blanks, no exponent,
  // no grouping; at least one digit. Out of range or anything else: nullopt.
  [[nodiscard]] static std::optional<Decimal> Parse(std::string_view text);

  [[nodiscard]] constexpr bool IsZero() const { return raw_ == 0; }
  [[nodiscard]] constexpr bool IsOverflow() const { return raw_ == kOverflowRaw; }
  [[nodiscard]] constexpr int64_t Raw() const { return raw_; }  // count of 10^-8 units

  friend constexpr Decimal operator+(Decimal a, Decimal b) {
    return Combine(a, b, static_cast<Int128>(a.raw_) + b.raw_);
  }
  friend constexpr Decimal operator-(Decimal a, Decimal b) {
    return Combine(a, b, static_cast<Int128>(a.raw_) - b.raw_);
  }
  friend Decimal operator*(Decimal a, Decimal b);
  constexpr Decimal operator-() const { return IsOverflow() ? *this : FromRaw(-raw_); }
  Decimal& operator+=(Decimal b) { return *this = *this + b; }
  Decimal& operator-=(Decimal b) { return *this = *this - b; }
  Decimal& operator*=(Decimal b) { return *this = *this * b; }

  // Divides by a whole number, rounding half away from zero at the eighth
  // decimal (exact for the rules' "percent / 100").
  [[nodiscard]] Decimal DividedBy(int64_t divisor) const;

  // Rounded half away from zero to `places` decimals (0..8).
  [[nodiscard]] Decimal RoundHalfUp(int places) const;
  // Rounded half away from zero to `places` decimals and written with exactly
  // that many: "1234.50", "-0.50", "0.00". Overflow writes "overflow".
  [[nodiscard]] std::string ToFixed(int places) const;
  // All significant decimals, trailing zeros removed: "0.075", "0", "12".
  [[nodiscard]] std::string ToPlain() const;
  // The value rounded half away from zero to cents (INT64_MIN for overflow).
  [[nodiscard]] int64_t Cents() const;

  friend constexpr bool operator==(Decimal a, Decimal b) = default;
  friend constexpr std::strong_ordering operator<=>(Decimal a, Decimal b) { return a.raw_ <=> b.raw_; }

 private:
  static constexpr int64_t kOverflowRaw = INT64_MIN;  // orders below all values

  static constexpr int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
  }
  static constexpr Decimal FromRaw(int64_t raw) {
    Decimal d;
    d.raw_ = raw;
    return d;
  }
  static constexpr Decimal Checked(Int128 raw) {
    if (raw > INT64_MAX || raw <= kOverflowRaw) return FromRaw(kOverflowRaw);
    return FromRaw(static_cast<int64_t>(raw));
  }
  static constexpr Decimal Combine(Decimal a, Decimal b, Int128 raw) {
    if (a.IsOverflow() || b.IsOverflow()) return FromRaw(kOverflowRaw);
    return Checked(raw);
  }

  int64_t raw_ = 0;
};

namespace decimal_literals {

// Exact decimal constants for rule tables: 0.075_dec, 1.5_dec, 0_dec.
// Read from the literal's digits at compile time, so no binary floating point
// is involved; more than eight decimals does not compile.
consteval Decimal operator""_dec(const char* text) {
  int64_t units = 0;
  int places = -1;  // decimals seen after the point; -1 before it
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\'') continue;  // digit separator
    if (*p == '.') {
      places = 0;
      continue;
    }
    units = units * 10 + (*p - '0');
    if (places >= 0) ++places;
  }
  if (places > Decimal::kScale) throw "too many decimals for Decimal";
  return Decimal::FromScaled(units, places < 0 ? 0 : places);
}

}  // namespace decimal_literals

}  // namespace pavlon
