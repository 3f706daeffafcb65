/*
 * Does all exact work in Int128 and returns through Checked, so any result outside the int64 range
 * becomes the overflow value. Every division goes through DivideHalfAway, which is how products,
 * DividedBy, RoundHalfUp and Cents all round half away from zero. ToFixed writes text from the
 * rounded raw count, and ToPlain trims the eight decimals that ToFixed writes.
 */
#include "calc/decimal.h"

namespace pavlon {

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

// n / d rounded half away from zero; d > 0.
Int128 DivideHalfAway(Int128 n, Int128 d) {
  // Integer division truncates toward zero. The doubled remainder is compared with d to decide
  // whether to step one unit away; for n = -15 and d = 10, q is -1, r is -5 and twice is 10, so
  // the result is -2.
  const Int128 q = n / d;
  const Int128 r = n % d;  // same sign as n
  const Int128 twice = (r < 0 ? -r : r) * 2;
  if (twice >= d) return n < 0 ? q - 1 : q + 1;
  return q;
}

// Negates in unsigned arithmetic, so no signed overflow can occur.
uint64_t Magnitude(int64_t raw) { return raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw); }

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  Int128 units = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    // More than eight decimals is rejected, not rounded.
    if (point && ++decimals > kScale) return std::nullopt;
    units = units * 10 + (c - '0');
    // Capping as digits arrive keeps units bounded. The scaling below can still leave the range,
    // and Checked catches that: "1.5" has units 15 and 1 decimal, times 10^7, which is a raw value
    // of 150000000.
    if (units > INT64_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const Decimal value = Checked((negative ? -units : units) * kPow10[kScale - decimals]);
  if (value.IsOverflow()) return std::nullopt;
  return value;
}

Decimal operator*(Decimal a, Decimal b) {
  if (a.IsOverflow() || b.IsOverflow()) return Decimal::FromRaw(Decimal::kOverflowRaw);
  // Each raw value is below 2^63 in magnitude, so the product fits, and dividing by kOne restores
  // the scale.
  const Int128 product = static_cast<Int128>(a.raw_) * b.raw_;  // |product| < 2^126
  return Decimal::Checked(DivideHalfAway(product, Decimal::kOne));
}

Decimal Decimal::DividedBy(int64_t divisor) const {
  // A zero divisor gives the overflow value instead of a division trap.
  if (IsOverflow() || divisor == 0) return FromRaw(kOverflowRaw);
  Int128 n = raw_;
  Int128 d = divisor;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return Checked(DivideHalfAway(n, d));
}

Decimal Decimal::RoundHalfUp(int places) const {
  if (IsOverflow() || places >= kScale) return *this;
  if (places < 0) places = 0;
  // For 2 places the step is 10^6: a raw value of 123456789 becomes 123 steps, which is a raw
  // value of 123000000.
  const int64_t step = kPow10[kScale - places];
  return Checked(DivideHalfAway(raw_, step) * step);
}

std::string Decimal::ToFixed(int places) const {
  if (places < 0) places = 0;
  if (places > kScale) places = kScale;
  const Decimal rounded = RoundHalfUp(places);
  if (rounded.IsOverflow()) return "overflow";
  const uint64_t magnitude = Magnitude(rounded.raw_);
  const uint64_t whole = magnitude / kOne;
  std::string out;
  if (rounded.raw_ < 0) out += '-';
  out += std::to_string(whole);
  if (places > 0) {
    // Adding kOne pads the fraction with leading zeros to eight digits, and substr drops the
    // leading 1: 5000000 gives "05000000".
    std::string fraction = std::to_string(magnitude % kOne + kOne).substr(1);  // kScale digits
    out += '.';
    out.append(fraction, 0, places);
  }
  return out;
}

std::string Decimal::ToPlain() const {
  std::string out = ToFixed(kScale);
  // The text "overflow" is not trimmed.
  if (IsOverflow()) return out;
  while (out.back() == '0') out.pop_back();
  // ToFixed(8) always writes a point, so trimming zeros stops there: "12.00000000" becomes "12."
  // and then "12".
  if (out.back() == '.') out.pop_back();
  return out;
}

int64_t Decimal::Cents() const {
  if (IsOverflow()) return INT64_MIN;
  // kOne / 100 is 10^6 raw units per cent.
  return static_cast<int64_t>(DivideHalfAway(raw_, kOne / 100));
}

}  // namespace pavlon
