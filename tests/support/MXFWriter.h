// MXF files written from the format's own rules, for what ffmpeg does not
// write: several identifications, copies of the header metadata that
// differ, an open incomplete header partition, BER lengths of 4 and 8
// bytes, and the damage a reader must name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace aafpack::testing::mxfw {

using TBytes = std::vector<std::uint8_t>;

inline void BE(TBytes& b, std::uint64_t v, int size) {
  for (int i = size - 1; i >= 0; --i)
    b.push_back(std::uint8_t(v >> (8 * i)));
}

inline TBytes Key(std::initializer_list<std::uint8_t> tail) {
  TBytes k = {0x06, 0x0E, 0x2B, 0x34};
  k.insert(k.end(), tail);
  return k;
}
inline TBytes PartitionKey(std::uint8_t kind, std::uint8_t status) {
  return Key({0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, status, 0x00});
}
inline TBytes SetKey(std::uint8_t kind) {
  return Key({0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00});
}
inline const TBytes kPrimerKey = PartitionKey(0x05, 0x01);
inline const TBytes kRandomIndexKey = PartitionKey(0x11, 0x01);

/// How lengths are written: the shortest form, or 0x83 (4 bytes in all) or
/// 0x87 (8 bytes in all) as writers do.
struct TStyle {
  int LengthBytes = 0;  ///< 0: shortest; else the bytes after the 0x8N byte
};

inline void Length(TBytes& b, std::uint64_t n, const TStyle& style) {
  if (!style.LengthBytes && n < 0x80) return b.push_back(std::uint8_t(n));
  const int bytes = style.LengthBytes ? style.LengthBytes : 8;
  b.push_back(std::uint8_t(0x80 | bytes));
  BE(b, n, bytes);
}

inline void Packet(TBytes& out, const TBytes& key, const TBytes& value, const TStyle& style) {
  out.insert(out.end(), key.begin(), key.end());
  Length(out, value.size(), style);
  out.insert(out.end(), value.begin(), value.end());
}

inline TBytes Text(const std::u16string& s, bool nul = true) {
  TBytes b;
  for (char16_t c : s)
    BE(b, c, 2);
  if (nul) BE(b, 0, 2);
  return b;
}
inline TBytes Uid(std::uint8_t n) {
  TBytes b(16, 0);
  b[0] = 0xA0, b[15] = n;
  return b;
}
inline TBytes Version(std::uint16_t a, std::uint16_t b_, std::uint16_t c, std::uint16_t d,
                      std::uint16_t release) {
  TBytes b;
  for (auto v : {a, b_, c, d, release})
    BE(b, v, 2);
  return b;
}
inline TBytes Date(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t qms) {
  TBytes b;
  BE(b, year, 2);
  for (std::uint8_t v : {month, day, std::uint8_t(12), std::uint8_t(30), std::uint8_t(15), qms})
    b.push_back(v);
  return b;
}

/// One identification's items: tag and value.
using TItems = std::vector<std::pair<std::uint16_t, TBytes>>;

inline TItems Identification(std::uint8_t n, const std::u16string& company) {
  return {{0x3C0A, Uid(n)},
          {0x3C09, Uid(0x40 + n)},
          {0x3C01, Text(company)},
          {0x3C02, Text(u"Product")},
          {0x3C03, Version(2, 1, 0, 7, 1)},
          {0x3C04, Text(u"2.1.0")},
          {0x3C05, Uid(0x80 + n)},
          {0x3C06, Date(2024, 3, n, 125)},
          {0x3C07, Version(5, 1, 0, 0, 0)},
          {0x3C08, Text(u"Linux")}};
}

/// One copy of the header metadata.
struct TMetadata {
  std::vector<TItems> Identifications;
  TBytes LastModified = Date(2024, 3, 9, 100);
  bool PrimerHasAll = true;          ///< false: the Primer lacks 0x3C01
  bool BrokenBatch = false;          ///< the batch's count says one more than it holds
  bool DanglingRef = false;          ///< the batch names a set that is not there
  bool SetsReversed = false;         ///< the sets in the file in the batch's reverse order
  std::vector<TItems> Unreferenced;  ///< sets after the others that the batch does not name
};

inline TBytes Metadata(const TMetadata& m, const TStyle& style) {
  TBytes sets;
  std::vector<std::uint16_t> tags = {0x3B02, 0x3B06, 0x3C0A};
  for (const auto* list : {&m.Identifications, &m.Unreferenced})
    for (const TItems& id : *list)
      for (const auto& [tag, value] : id)
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  TBytes preface;
  const auto item = [](TBytes& set, std::uint16_t tag, const TBytes& value) {
    BE(set, tag, 2), BE(set, value.size(), 2);
    set.insert(set.end(), value.begin(), value.end());
  };
  item(preface, 0x3C0A, Uid(0xFF));
  item(preface, 0x3B02, m.LastModified);
  TBytes batch;
  BE(batch, m.Identifications.size() + (m.BrokenBatch ? 1 : 0), 4), BE(batch, 16, 4);
  for (const TItems& id : m.Identifications) {
    TBytes ref = id.front().second;
    if (m.DanglingRef) ref[14] = 0xEE;
    batch.insert(batch.end(), ref.begin(), ref.end());
  }
  item(preface, 0x3B06, batch);
  Packet(sets, SetKey(0x2F), preface, style);
  std::vector<TItems> written = m.Identifications;
  if (m.SetsReversed) std::reverse(written.begin(), written.end());
  written.insert(written.end(), m.Unreferenced.begin(), m.Unreferenced.end());
  for (const TItems& id : written) {
    TBytes set;
    for (const auto& [tag, value] : id)
      item(set, tag, value);
    Packet(sets, SetKey(0x30), set, style);
  }
  TBytes primer;
  std::vector<std::uint16_t> named = tags;
  if (!m.PrimerHasAll) std::erase(named, std::uint16_t(0x3C01));
  BE(primer, named.size(), 4), BE(primer, 18, 4);
  for (std::uint16_t tag : named) {
    BE(primer, tag, 2);
    const TBytes ul = Key({0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           std::uint8_t(tag >> 8), std::uint8_t(tag)});
    primer.insert(primer.end(), ul.begin(), ul.end());
  }
  TBytes out;
  Packet(out, kPrimerKey, primer, style);
  out.insert(out.end(), sets.begin(), sets.end());
  return out;
}

/// A partition: its kind (2 header, 3 body, 4 footer), status (1 open
/// incomplete ... 4 closed complete) and header metadata, if any.
struct TPartitionSpec {
  std::uint8_t Kind = 2, Status = 4;
  bool WithMetadata = true;
  TMetadata Metadata;
  std::size_t Essence = 0;  ///< bytes of essence after it
};

/// The file: its partitions in order, then a Random Index Pack where asked.
inline TBytes File(const std::vector<TPartitionSpec>& parts, bool rip = true,
                   const TStyle& style = {}, std::size_t run_in = 0) {
  // Two passes: the offsets of the partitions, then the file with them.
  std::vector<std::uint64_t> offsets(parts.size(), 0);
  TBytes out;
  for (int pass = 0; pass < 2; ++pass) {
    out.assign(run_in, 0x00);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const TPartitionSpec& p = parts[i];
      offsets[i] = out.size() - run_in;
      const TBytes metadata = p.WithMetadata ? Metadata(p.Metadata, style) : TBytes{};
      TBytes pack;
      BE(pack, 1, 2), BE(pack, 3, 2), BE(pack, 1, 4);
      BE(pack, offsets[i], 8);
      BE(pack, i ? offsets[i - 1] : 0, 8);
      BE(pack, parts.back().Kind == 4 ? offsets.back() : 0, 8);
      BE(pack, metadata.size(), 8);
      BE(pack, 0, 8), BE(pack, 0, 4), BE(pack, 0, 8), BE(pack, 1, 4);
      const TBytes op =
          Key({0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00});
      pack.insert(pack.end(), op.begin(), op.end());
      BE(pack, 0, 4), BE(pack, 16, 4);
      Packet(out, PartitionKey(p.Kind, p.Status), pack, style);
      out.insert(out.end(), metadata.begin(), metadata.end());
      if (p.Essence)
        Packet(out, Key({0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00}),
               TBytes(p.Essence, 0x11), style);
    }
  }
  if (rip) {
    TBytes value;
    for (std::size_t i = 0; i < parts.size(); ++i)
      BE(value, 1, 4), BE(value, offsets[i], 8);
    // The value's last 4 bytes hold the whole pack's length.
    TBytes head;
    Length(head, value.size() + 4, style);
    BE(value, 16 + head.size() + value.size() + 4, 4);
    Packet(out, kRandomIndexKey, value, style);
  }
  return out;
}

}  // namespace aafpack::testing::mxfw
