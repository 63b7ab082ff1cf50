/* Zstandard frames (RFC 8878) as linkers write them into compressed debug
   sections: one single-segment frame without a dictionary, decoded into
   exactly the size that the section header declares.  All tables live in
   the caller's scratch area; the output block doubles as the window and as
   the literal buffer.  */
#include "stacktrace/stacktrace.h"

#include "stacktrace/decode-common.h"

#include <bit>
#include <cstring>

namespace {

using namespace stackscan_decode;

/* A sequence-table entry: the decoded value is BASELINE plus EXTRA_BITS
   read from the stream, and the next state NEXT_BASE plus STATE_BITS.  */
struct sequence_entry
{
  // build_fse_table also uses this struct to hold a state's symbol in baseline until the real
  // entry replaces it.
  uint32_t baseline;
  uint8_t extra_bits;
  uint8_t state_bits;
  uint16_t next_base;
};

// Accuracy-log limits are 9 for literal and match lengths and 8 for offsets, whose table is half
// the size; read_huffman_table sets 6 for Huffman weights.
const unsigned max_fse_log = 9;
// Huffman codes are at most 11 bits long, so the literal table has 2,048 entries.
const unsigned max_huffman_log = 11;

/* Layout of the 16,384-byte scratch area.  */
struct scratch_layout
{
  sequence_entry literal_lengths[1u << max_fse_log];
  sequence_entry match_lengths[1u << max_fse_log];
  sequence_entry offsets[1u << (max_fse_log - 1)];
  // Each entry holds a symbol in the low byte and its code length in the high byte.
  uint16_t huffman[1u << max_huffman_log];
  /* Temporaries while a table description is read.  */
  int16_t counts[256];
  // build_fse_table's per-symbol counter of the states handed out so far.
  uint16_t next_symbol[256];
  // The FSE table for compressed Huffman weights, at most 2^6 states.
  sequence_entry weight_table[64];
  // Huffman weights by symbol, including the implied last weight.
  unsigned char weights[256];
};
static_assert (sizeof (scratch_layout) <= STACKSCAN_DECODE_SCRATCH_SIZE);

/* How a decoded FSE symbol becomes a table entry; false for a symbol that
   the kind does not have.  */
typedef bool (*symbol_converter) (unsigned symbol, sequence_entry *entry);

/* RFC 8878, 3.1.1.3.2.1.1: literal-length codes 16-35 and match-length
   codes 32-52 as {baseline, extra bits}.  */
constexpr uint32_t literal_length_codes[20][2]
    = {{16, 1},   {18, 1},    {20, 1},    {22, 1},    {24, 2},
       {28, 2},   {32, 3},    {40, 3},    {48, 4},    {64, 6},
       {128, 7},  {256, 8},   {512, 9},   {1024, 10}, {2048, 11},
       {4096, 12}, {8192, 13}, {16384, 14}, {32768, 15}, {65536, 16}};
constexpr uint32_t match_length_codes[21][2]
    = {{35, 1},    {37, 1},    {39, 1},    {41, 1},     {43, 2},
       {47, 2},    {51, 3},    {59, 3},    {67, 4},     {83, 4},
       {99, 5},    {131, 7},   {259, 8},   {515, 9},    {1027, 10},
       {2051, 11}, {4099, 12}, {8195, 13}, {16387, 14}, {32771, 15},
       {65539, 16}};

// Codes 0-15 are the lengths themselves. Code 20 gives baseline 24 and two extra bits, so lengths
// 24-27; codes above 35 do not exist.
constexpr bool
zstd_literal_length_entries (unsigned symbol, sequence_entry *entry)
{
  if (symbol > 35)
    return false;
  entry->baseline = symbol < 16 ? symbol : literal_length_codes[symbol - 16][0];
  entry->extra_bits = static_cast<uint8_t> (
      symbol < 16 ? 0 : literal_length_codes[symbol - 16][1]);
  return true;
}

// Codes 0-31 mean lengths 3-34, and code 32 starts at 35 with one extra bit.
constexpr bool
zstd_match_length_entries (unsigned symbol, sequence_entry *entry)
{
  if (symbol > 52)
    return false;
  entry->baseline = symbol < 32 ? symbol + 3 : match_length_codes[symbol - 32][0];
  entry->extra_bits = static_cast<uint8_t> (
      symbol < 32 ? 0 : match_length_codes[symbol - 32][1]);
  return true;
}

/* Codes 0 and 1 give the repeat-offset codes 1-3; from code 2 on the
   decoded value is the offset itself.  */
constexpr bool
zstd_offset_entries (unsigned symbol, sequence_entry *entry)
{
  // The code is also the number of extra bits. Code 2 gives baseline 4 - 3 = 1 and two extra bits,
  // so offsets 1-4. Codes 0 and 1 give values 1 and 2-3, which decode_sequence treats as repeat
  // codes because their extra bits are below 2.
  if (symbol >= 32)
    return false;
  entry->baseline = symbol < 2 ? 1u << symbol : (1u << symbol) - 3;
  entry->extra_bits = static_cast<uint8_t> (symbol);
  return true;
}

// Used for Huffman weights, where the decoded symbol is the weight itself.
constexpr bool
identity_entries (unsigned symbol, sequence_entry *entry)
{
  entry->baseline = symbol;
  entry->extra_bits = 0;
  return true;
}

// Index of the highest set bit: 1 gives 0 and 0x80 gives 7.
constexpr unsigned
highest_bit (uint32_t value)
{
  return 31 - static_cast<unsigned> (std::countl_zero (value));
}

/* Spreads the symbols of normalised COUNTS over a table of 2^LOG states
   and converts each state into an entry (RFC 8878, 4.1.1).  */
constexpr bool
build_fse_table (const int16_t *counts, unsigned symbols, unsigned log,
                 uint16_t *next_symbol, sequence_entry *table,
                 symbol_converter convert)
{
  // Each symbol with count -1 takes one state, from the top down, and its counter restarts at 1.
  // The other symbols are spread over the lower states in steps, and then each state learns how
  // many bits to read for its successor.
  unsigned size = 1u << log;
  unsigned high = size - 1;
  for (unsigned s = 0; s < symbols; ++s)
    if (counts[s] == -1)
      {
        table[high--].baseline = s;
        next_symbol[s] = 1;
      }
    else
      next_symbol[s] = static_cast<uint16_t> (counts[s]);

  // For 64 states the step is 32 + 8 + 3 = 43. It is odd, so it visits every position before
  // coming back to 0.
  unsigned step = (size >> 1) + (size >> 3) + 3;
  unsigned mask = size - 1;
  unsigned position = 0;
  for (unsigned s = 0; s < symbols; ++s)
    for (int i = 0; i < counts[s]; ++i)
      {
        table[position].baseline = s;
        do
          position = (position + step) & mask;
        while (position > high);
      }
  // The position is back at 0 only when the positive counts fill exactly the states left below the
  // low-probability ones.
  if (position != 0)
    return false;

  /* Each symbol's value part once, rather than once per state.  */
  sequence_entry converted[256] = {};
  for (unsigned s = 0; s < symbols; ++s)
    if (!convert (s, &converted[s]))
      return false;
  // A symbol with count c takes its states in order with x = c, c + 1, and so on. In a 64-state
  // table, a symbol with count 2 gets x = 2 and 3, so 5 bits each, and next bases (2 << 5) - 64 =
  // 0 and (3 << 5) - 64 = 32.
  for (unsigned state = 0; state < size; ++state)
    {
      unsigned symbol = table[state].baseline;
      unsigned x = next_symbol[symbol]++;
      unsigned bits = log - highest_bit (x);
      sequence_entry entry = converted[symbol];
      entry.state_bits = static_cast<uint8_t> (bits);
      entry.next_base = static_cast<uint16_t> ((x << bits) - size);
      table[state] = entry;
    }
  return true;
}

/* RFC 8878, 3.1.1.3.2.2: the predefined distributions.  */
constexpr int16_t default_literal_lengths[36]
    = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1,
       2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1,
       -1, -1, -1, -1};
constexpr int16_t default_match_lengths[53]
    = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1,
       -1, -1, -1, -1, -1};
constexpr int16_t default_offsets[29]
    = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
       1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

// A table built at compile time. built records whether build_fse_table accepted the distribution,
// which the static_assert below requires.
template <unsigned Log> struct predefined_table
{
  sequence_entry entries[1u << Log];
  bool built;
};

template <unsigned Log, unsigned Symbols>
constexpr predefined_table<Log>
make_predefined (const int16_t (&counts)[Symbols], symbol_converter convert)
{
  predefined_table<Log> table {};
  uint16_t next_symbol[Symbols] = {};
  table.built = build_fse_table (counts, Symbols, Log, next_symbol,
                                 table.entries, convert);
  return table;
}

constexpr predefined_table<6> predefined_literal_lengths
    = make_predefined<6> (default_literal_lengths,
                          zstd_literal_length_entries);
constexpr predefined_table<6> predefined_match_lengths
    = make_predefined<6> (default_match_lengths, zstd_match_length_entries);
constexpr predefined_table<5> predefined_offsets
    = make_predefined<5> (default_offsets, zstd_offset_entries);
static_assert (predefined_literal_lengths.built && predefined_match_lengths.built
               && predefined_offsets.built);

/* A bitstream read backwards from its last byte, whose highest set bit
   marks the end.  CONTAINER holds the 8 bytes from POSITION, of which the
   top CONSUMED bits are used up; reading past the start drives CONSUMED
   beyond 64, which the callers check once at the end of a stream.  */
struct backward_reader
{
  // start is the stream's first byte; refills never load from before it.
  const unsigned char *start;
  const unsigned char *position;
  uint64_t container;
  unsigned consumed;
};

// The width of the container in bits.
const unsigned container_bits = 64;

/* Makes at least 57 bits readable while the stream lasts.  */
inline void
backward_refill (backward_reader &r)
{
  // Past the start nothing changes any more. With 8 or more bytes behind, the window moves back by
  // the whole bytes consumed and keeps the rest: consumed 37 moves it 4 bytes and leaves 5. Near
  // the start it moves only as far as the start, and CONSUMED keeps the difference, so there it
  // can exceed 7.
  if (r.consumed > container_bits)
    return;
  size_t behind = static_cast<size_t> (r.position - r.start);
  size_t step = r.consumed >> 3;
  if (behind >= 8)
    {
      r.position -= step;
      r.consumed &= 7;
    }
  else if (behind == 0)
    return;
  else
    {
      if (step > behind)
        step = behind;
      r.position -= step;
      r.consumed -= static_cast<unsigned> (8 * step);
    }
  r.container = load_le64 (r.position);
}

/* Reads N bits (at most 57 since the last refill); past the start the
   value is meaningless and only CONSUMED tells.  */
inline uint32_t
backward_read (backward_reader &r, unsigned n)
{
  // Shifting away the consumed bits puts the next ones at the top. The extra shift by 1 keeps
  // every shift below 64, so n = 0 yields 0.
  uint64_t value = (r.container << (r.consumed & 63)) >> 1 >> (63 - n);
  r.consumed += n;
  return static_cast<uint32_t> (value);
}

// Like backward_read, but leaves CONSUMED alone; decode_huffman_symbol adds the code length
// itself.
inline uint32_t
backward_peek (const backward_reader &r, unsigned n)
{
  return static_cast<uint32_t> ((r.container << (r.consumed & 63)) >> 1
                                >> (63 - n));
}

// True once a read has gone past the start of the stream.
inline bool
backward_overflow_p (const backward_reader &r)
{
  return r.consumed > container_bits;
}

/* True when every bit was read and none past the start.  */
inline bool
backward_done (const backward_reader &r)
{
  return r.position == r.start && r.consumed == container_bits;
}

/* Streams shorter than 8 bytes sit in the low bytes of the container, the
   missing high bytes counted as consumed.  */
__attribute__ ((always_inline)) inline bool
zstd_backward_bits_init (const unsigned char *cursor,
                         const unsigned char *stream_start,
                         backward_reader *reader)
{
  // The last byte must hold the end marker, and its leading zeros plus the marker itself count as
  // consumed: a last byte of 0x05 gives 8 - 2 = 6 bits.
  if (cursor <= stream_start || cursor[-1] == 0)
    return false;
  size_t length = static_cast<size_t> (cursor - stream_start);
  unsigned marker_bits = 8 - highest_bit (cursor[-1]);
  reader->start = stream_start;
  if (length >= 8)
    {
      reader->position = cursor - 8;
      reader->container = load_le64 (reader->position);
      reader->consumed = marker_bits;
    }
  else
    {
      // A 3-byte stream ending in 0x80 starts with 1 + 8 × 5 = 41 bits consumed.
      reader->position = stream_start;
      reader->container = 0;
      for (size_t i = 0; i < length; ++i)
        reader->container |= static_cast<uint64_t> (stream_start[i]) << (8 * i);
      reader->consumed
          = marker_bits + static_cast<unsigned> (8 * (8 - length));
    }
  return true;
}

/* Reads an FSE table description (RFC 8878, 4.1.1) at *CURSOR into COUNTS
   and builds TABLE from it.  *LOG holds the accuracy-log limit on entry
   and the table's accuracy log on success.  */
bool
zstd_read_fse_table (const unsigned char **cursor, const unsigned char *end,
                     scratch_layout *scratch, unsigned max_symbol,
                     sequence_entry *table, unsigned *log,
                     symbol_converter convert)
{
  const unsigned char *p = *cursor;
  size_t available = static_cast<size_t> (end - p);
  size_t bit = 0;
  /* Fields are at most 16 bits; bytes past the end read as zeros and are
     caught by the length check at the end.  */
  auto peek_bits = [&] (unsigned n) {
    // Reads four bytes little-endian, starting from the byte that holds the current bit.
    uint32_t window = 0;
    size_t first = bit / 8;
    for (size_t i = 0; i < 4 && first + i < available; ++i)
      window |= static_cast<uint32_t> (p[first + i]) << (8 * i);
    return static_cast<uint32_t> ((window >> (bit % 8)) & ((1u << n) - 1));
  };
  auto read_bits = [&] (unsigned n) {
    uint32_t value = peek_bits (n);
    bit += n;
    return value;
  };

  // The accuracy is 5 plus a 4-bit field, so 5-20, and it must not exceed the caller's limit in
  // *LOG.
  unsigned accuracy = read_bits (4) + 5;
  if (accuracy > *log)
    return false;
  int16_t *counts = scratch->counts;
  // Counts are stored plus one, so a stored 0 is the low-probability value -1, which still takes
  // one state. remaining starts one above the table size, and the loop ends when it reaches 1,
  // which happens when the absolute counts fill the table.
  int remaining = (1 << accuracy) + 1;
  int threshold = 1 << accuracy;
  // Enough bits for the largest stored value, remaining + 1.
  unsigned width = accuracy + 1;
  unsigned symbol = 0;
  bool previous_zero = false;
  while (remaining > 1 && symbol <= max_symbol)
    {
      // After a count of 0, 2-bit fields give runs of further zero counts: 3 adds three and
      // continues, and anything smaller ends the run. Sixteen set bits add 24 at once, and bits 3
      // then 1 give four zeros.
      if (previous_zero)
        {
          unsigned zeros = 0;
          while (peek_bits (16) == 0xffff && bit / 8 < available)
            {
              zeros += 24;
              bit += 16;
            }
          while (peek_bits (2) == 3)
            {
              zeros += 3;
              bit += 2;
            }
          zeros += read_bits (2);
          if (symbol + zeros > max_symbol)
            return false;
          for (; zeros > 0; --zeros)
            counts[symbol++] = 0;
        }
      // Values below max need only width - 1 bits. With accuracy 5 (remaining 33, threshold 32,
      // width 6), max is 30: 5-bit values 0-29 are taken as they are, and otherwise six bits are
      // read, with values of 32 and more losing 30. Together this covers 0-33.
      int max = 2 * threshold - 1 - remaining;
      int count;
      int low = static_cast<int> (peek_bits (width - 1));
      if (low < max)
        {
          count = low;
          bit += width - 1;
        }
      else
        {
          count = static_cast<int> (read_bits (width));
          if (count >= threshold)
            count -= max;
        }
      --count;
      remaining -= count < 0 ? -count : count;
      counts[symbol++] = static_cast<int16_t> (count);
      previous_zero = count == 0;
      // As the probability left shrinks, fewer bits suffice for the next count.
      while (remaining < threshold && threshold > 1)
        {
          --width;
          threshold >>= 1;
        }
    }
  // The description ends at the next whole byte, and every state must have been handed out.
  size_t used = (bit + 7) / 8;
  if (remaining != 1 || used > available)
    return false;
  if (!build_fse_table (counts, symbol, accuracy, scratch->next_symbol, table,
                        convert))
    return false;
  *cursor = p + used;
  *log = accuracy;
  return true;
}

/* The table a sequence kind uses in the current block.  */
struct table_record
{
  // log is -1 until a table of this kind is chosen in the frame, so repeat mode fails before then.
  const sequence_entry *table;
  int log;
};

bool
zstd_choose_sequence_table (unsigned mode, const unsigned char **cursor,
                            const unsigned char *end,
                            const sequence_entry *predefined,
                            int predefined_log, scratch_layout *scratch,
                            unsigned max_symbol, sequence_entry *table,
                            unsigned log_limit, symbol_converter convert,
                            table_record *record)
{
  // Mode 0 uses the predefined table, 1 a single symbol, 2 a table described in the stream, and 3
  // the table of the previous block.
  switch (mode)
    {
    case 0:
      record->table = predefined;
      record->log = predefined_log;
      return true;
    case 1:
      {
        if (*cursor >= end)
          return false;
        sequence_entry entry {};
        if (**cursor > max_symbol || !convert (**cursor, &entry))
          return false;
        ++*cursor;
        // A one-entry table with zero state bits and next base 0 keeps the state at 0 and reads no
        // state bits.
        table[0] = entry;
        record->table = table;
        record->log = 0;
        return true;
      }
    case 2:
      {
        // log carries the limit in and the table's accuracy log out.
        unsigned log = log_limit;
        if (!zstd_read_fse_table (cursor, end, scratch, max_symbol, table,
                                  &log, convert))
          return false;
        record->table = table;
        record->log = static_cast<int> (log);
        return true;
      }
    default:
      return record->log >= 0;
    }
}

/* What persists from block to block of a frame.  */
struct frame_state
{
  // scratch holds every table, and the three records persist for repeat mode. huffman_log stays 0
  // until a Huffman table is read, and repeat holds the three repeat offsets. Literals are staged
  // at the end of output while write moves toward them.
  scratch_layout *scratch;
  table_record literal_lengths;
  table_record offsets;
  table_record match_lengths;
  unsigned huffman_log;
  uint32_t repeat[3];
  unsigned char *output;
  unsigned char *write;
  unsigned char *end;
};

/* Huffman weights, given directly or FSE-compressed, become the literal
   decoding table: entries of symbol and code length, indexed by the next
   HUFFMAN_LOG bits.  */
bool
read_huffman_table (const unsigned char **cursor, const unsigned char *end,
                    frame_state &frame)
{
  scratch_layout *scratch = frame.scratch;
  const unsigned char *p = *cursor;
  if (p >= end)
    return false;
  unsigned header = *p++;
  unsigned char *weights = scratch->weights;
  unsigned count = 0;
  // A header of 128 or more means direct 4-bit weights, with count = header - 127, two per byte
  // and the high nibble first. Header 130 gives 3 weights in 2 bytes.
  if (header >= 128)
    {
      count = header - 127;
      size_t bytes = (count + 1) / 2;
      if (static_cast<size_t> (end - p) < bytes)
        return false;
      for (unsigned i = 0; i < count; ++i)
        weights[i] = static_cast<unsigned char> (
            i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15);
      p += bytes;
    }
  else
    {
      // Below 128, the header is the size of an FSE-compressed weight stream, whose table has at
      // most 2^6 states.
      if (static_cast<size_t> (end - p) < header)
        return false;
      const unsigned char *stream_end = p + header;
      unsigned log = 6;
      if (!zstd_read_fse_table (&p, stream_end, scratch, 255,
                                scratch->weight_table, &log, identity_entries))
        return false;
      backward_reader r;
      // The weight bitstream is whatever follows the table description within those header bytes,
      // read backwards from their end.
      if (!zstd_backward_bits_init (stream_end, p, &r))
        return false;
      const sequence_entry *table = scratch->weight_table;
      unsigned states[2];
      // Two states start from the stream's first bits, read one after the other.
      states[0] = backward_read (r, log);
      states[1] = backward_read (r, log);
      /* The two states take turns until the bits are used up; the other
         state then gives the last weight.  */
      for (unsigned turn = 0;; turn ^= 1)
        {
          // At most 255 weights are decoded, so with the implied last weight there are at most 256
          // symbols.
          if (count >= 254)
            return false;
          const sequence_entry &e = table[states[turn]];
          weights[count++] = static_cast<unsigned char> (e.baseline);
          backward_refill (r);
          states[turn] = e.next_base + backward_read (r, e.state_bits);
          // Once an update reads past the start, the other state's symbol is the final weight.
          if (backward_overflow_p (r))
            {
              weights[count++]
                  = static_cast<unsigned char> (table[states[turn ^ 1]].baseline);
              break;
            }
        }
      p = stream_end;
    }

  // Each weight w > 0 stands for 2^(w - 1). The sum must fall short of the next power of two by a
  // power of two, which becomes the last symbol's implied weight. Weights 1, 1, 2 sum to 4, so log
  // is 3, the rest is 4 and the last weight is 3.
  uint32_t total = 0;
  for (unsigned i = 0; i < count; ++i)
    {
      if (weights[i] > 12)
        return false;
      if (weights[i] > 0)
        total += 1u << (weights[i] - 1);
    }
  if (total == 0)
    return false;
  unsigned log = highest_bit (total) + 1;
  uint32_t rest = (1u << log) - total;
  // Codes longer than 11 bits, or a rest that is not a power of two, are rejected.
  if (log > max_huffman_log || (rest & (rest - 1)) != 0)
    return false;
  weights[count++] = static_cast<unsigned char> (highest_bit (rest) + 1);

  /* Lighter weights (longer codes) take the lower table positions.  */
  uint32_t rank_start[13] = {};
  for (unsigned i = 0; i < count; ++i)
    if (weights[i] > 0)
      rank_start[weights[i]] += 1u << (weights[i] - 1);
  uint32_t next = 0;
  for (unsigned w = 1; w <= 12; ++w)
    {
      uint32_t size = rank_start[w];
      rank_start[w] = next;
      next += size;
    }
  for (unsigned symbol = 0; symbol < count; ++symbol)
    {
      unsigned w = weights[symbol];
      if (w == 0)
        continue;
      // Weight w means a code of log + 1 - w bits filling 2^(w - 1) slots. With log 3, weight 3
      // gives a 1-bit code in 4 of the 8 slots.
      uint16_t entry = static_cast<uint16_t> (symbol | (log + 1 - w) << 8);
      uint32_t span = 1u << (w - 1);
      for (uint32_t i = 0; i < span; ++i)
        scratch->huffman[rank_start[w] + i] = entry;
      rank_start[w] += span;
    }
  frame.huffman_log = log;
  *cursor = p;
  return true;
}

// Looks up the next LOG bits but consumes only the code's length.
inline unsigned char
decode_huffman_symbol (backward_reader &r, const uint16_t *table,
                       unsigned log)
{
  uint16_t entry = table[backward_peek (r, log)];
  r.consumed += entry >> 8;
  return static_cast<unsigned char> (entry);
}

/* Decodes the rest of one stream, up to STOP.  */
bool
finish_huffman_stream (backward_reader &r, const uint16_t *table,
                       unsigned log, unsigned char *out, unsigned char *stop)
{
  /* Four codes of at most 11 bits fit in one refill.  */
  while (out < stop)
    {
      backward_refill (r);
      for (int i = 0; i < 4 && out < stop; ++i)
        *out++ = decode_huffman_symbol (r, table, log);
    }
  // Each stream must end with exactly its last bit read.
  return backward_done (r);
}

// One stream's reader and the span of output it fills.
struct huffman_stream
{
  backward_reader reader;
  unsigned char *out;
  unsigned char *stop;
};

/* Decodes COUNT streams together: their codes do not depend on each
   other, so the processor can work on all of them at once.  */
template <int count>
bool
decode_huffman_streams (huffman_stream *streams, const frame_state &frame)
{
  const uint16_t *table = frame.scratch->huffman;
  unsigned log = frame.huffman_log;
  for (;;)
    {
      // The fast path runs while every stream is at least 8 bytes from its start and has 4 bytes
      // of output left. finish_huffman_stream then decodes the rest one stream at a time.
      bool room = true;
      for (int i = 0; i < count; ++i)
        room &= streams[i].reader.position - streams[i].reader.start >= 8
                && streams[i].stop - streams[i].out >= 4;
      if (!room)
        break;
      /* After a refill at most 7 bits are used, and four codes add at
         most 44: the container never runs out here.  */
      for (int i = 0; i < count; ++i)
        backward_refill (streams[i].reader);
      unsigned shift = container_bits - log;
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < count; ++i)
          {
            backward_reader &r = streams[i].reader;
            // The same lookup as decode_huffman_symbol, with the shift by CONSUMED (below 64 here)
            // done directly.
            uint16_t entry = table[(r.container << r.consumed) >> shift];
            r.consumed += entry >> 8;
            *streams[i].out++ = static_cast<unsigned char> (entry);
          }
    }
  for (int i = 0; i < count; ++i)
    if (!finish_huffman_stream (streams[i].reader, table, log, streams[i].out,
                                streams[i].stop))
      return false;
  return true;
}

bool
decode_huffman_literals (const unsigned char *p, const unsigned char *end,
                         bool four_streams, const frame_state &frame,
                         unsigned char *out, size_t size)
{
  huffman_stream streams[4];
  if (!four_streams)
    {
      streams[0].out = out;
      streams[0].stop = out + size;
      return zstd_backward_bits_init (end, p, &streams[0].reader)
             && decode_huffman_streams<1> (streams, frame);
    }
  // Four streams begin with a six-byte table of three 16-bit little-endian sizes; the fourth
  // stream gets whatever remains.
  if (end - p < 6)
    return false;
  size_t sizes[4];
  size_t total = static_cast<size_t> (end - p) - 6;
  sizes[0] = p[0] | p[1] << 8;
  sizes[1] = p[2] | p[3] << 8;
  sizes[2] = p[4] | p[5] << 8;
  if (sizes[0] + sizes[1] + sizes[2] > total)
    return false;
  sizes[3] = total - sizes[0] - sizes[1] - sizes[2];
  // Each of the first three streams produces ceil(size / 4) bytes and the fourth the rest: 10
  // gives 3, 3, 3 and 1. Sizes such as 5, where 3 × 2 > 5, are rejected.
  size_t segment = (size + 3) / 4;
  if (3 * segment > size)
    return false;
  p += 6;
  for (int i = 0; i < 4; ++i)
    {
      size_t produce = i < 3 ? segment : size - 3 * segment;
      streams[i].out = out;
      streams[i].stop = out + produce;
      // Each stream is read backwards from its own end.
      if (!zstd_backward_bits_init (p + sizes[i], p, &streams[i].reader))
        return false;
      p += sizes[i];
      out += produce;
    }
  return decode_huffman_streams<4> (streams, frame);
}

/* Reads the literals section at *CURSOR and places the literals at the end
   of the output block; *LITERALS and *LITERAL_COUNT describe them.  */
bool
read_literals (const unsigned char **cursor, const unsigned char *end,
               frame_state &frame, unsigned char **literals,
               size_t *literal_count)
{
  const unsigned char *p = *cursor;
  size_t available = static_cast<size_t> (end - p);
  if (available < 1)
    return false;
  // Type 0 is raw, 1 is one repeated byte, 2 is Huffman-coded with a new table and 3 is
  // Huffman-coded with the previous table.
  unsigned type = p[0] & 3;
  unsigned format = (p[0] >> 2) & 3;
  size_t regenerated;
  size_t compressed = 0;
  size_t header;
  bool four_streams = false;
  if (type < 2)
    {
      // For raw or repeated literals with bit 2 clear, a 1-byte header holds a 5-bit size (0xF8
      // gives 31). Format 1 uses a 2-byte header with 12 bits, and format 3 a 3-byte header with
      // 20 bits.
      header = format == 1 ? 2 : format == 3 ? 3 : 1;
      if (available < header)
        return false;
      if (header == 1)
        regenerated = p[0] >> 3;
      else if (header == 2)
        regenerated = (p[0] >> 4) | p[1] << 4;
      else
        regenerated = (p[0] >> 4) | p[1] << 4 | p[2] << 12;
    }
  else
    {
      // For compressed literals, formats 0 and 1 use 3 header bytes with two 10-bit sizes, format
      // 2 uses 4 bytes with 14-bit sizes and format 3 uses 5 bytes with 18-bit sizes. Only format
      // 0 has a single stream.
      header = format < 2 ? 3 : format + 2;
      four_streams = format != 0;
      if (available < header)
        return false;
      uint64_t bits = 0;
      for (size_t i = header; i-- > 0;)
        bits = bits << 8 | p[i];
      unsigned field = header == 3 ? 10 : header == 4 ? 14 : 18;
      regenerated = (bits >> 4) & ((1u << field) - 1);
      compressed = (bits >> (4 + field)) & ((1u << field) - 1);
    }
  p += header;
  available -= header;

  // The literals go at the very end of the output, which must have room for them between the write
  // position and the end.
  size_t room = static_cast<size_t> (frame.end - frame.write);
  if (regenerated > room)
    return false;
  unsigned char *place = frame.end - regenerated;
  switch (type)
    {
    case 0:
      if (available < regenerated)
        return false;
      memmove (place, p, regenerated);
      p += regenerated;
      break;
    case 1:
      if (available < 1)
        return false;
      memset (place, *p++, regenerated);
      break;
    default:
      {
        if (available < compressed)
          return false;
        const unsigned char *stream_end = p + compressed;
        if (type == 2)
          {
            if (!read_huffman_table (&p, stream_end, frame))
              return false;
          }
        else if (frame.huffman_log == 0)
          return false;
        if (!decode_huffman_literals (p, stream_end, four_streams, frame,
                                      place, regenerated))
          return false;
        p = stream_end;
      }
    }
  *cursor = p;
  *literals = place;
  *literal_count = regenerated;
  return true;
}

/* Literals move forward from the end of the output to the write position,
   which never passes them.  */
inline void
copy_literals (frame_state &frame, unsigned char *&literals, size_t count)
{
  // wild_copy is chosen only when at least 16 bytes separate the write position from the literals
  // and at least 16 bytes follow the copied literals; otherwise memmove handles any overlap.
  size_t gap = static_cast<size_t> (literals - frame.write);
  size_t after = static_cast<size_t> (frame.end - literals);
  if (gap >= 16 && after >= count + 16)
    wild_copy (frame.write, literals, count);
  else
    memmove (frame.write, literals, count);
  frame.write += count;
  literals += count;
}

/* RFC 8878, 3.1.2.5.  */
inline uint32_t
resolve_offset (frame_state &frame, uint32_t value, bool is_repeat,
                size_t literal_length)
{
  // A new offset pushes the three repeats down. Repeat codes shift by one when the literal length
  // is 0: value 1 then means rep[1], and value 3 means rep[0] - 1. Code 1 leaves the history as it
  // is, and code 2 swaps rep[0] and rep[1].
  uint32_t *rep = frame.repeat;
  if (!is_repeat)
    {
      rep[2] = rep[1];
      rep[1] = rep[0];
      rep[0] = value;
      return value;
    }
  unsigned code = value + (literal_length == 0);
  uint32_t offset;
  if (code == 1)
    return rep[0];
  if (code == 2)
    offset = rep[1];
  else if (code == 3)
    offset = rep[2];
  else
    offset = rep[0] - 1;
  if (code != 2)
    rep[2] = rep[1];
  rep[1] = rep[0];
  rep[0] = offset;
  return offset;
}

struct fse_state
{
  const sequence_entry *table;
  uint32_t state;
};

// Reads the starting state with LOG bits; a single-symbol table has log 0 and reads none.
inline void
fse_init (fse_state &s, const table_record &record, backward_reader &r)
{
  s.table = record.table;
  s.state = backward_read (r, static_cast<unsigned> (record.log));
}

inline void
fse_update (fse_state &s, backward_reader &r)
{
  const sequence_entry &e = s.table[s.state];
  s.state = e.next_base + backward_read (r, e.state_bits);
}

struct decoded_sequence
{
  size_t literal_length;
  size_t match_length;
  uint32_t offset;
};

// How many sequences are decoded ahead of the one being executed.
const size_t sequences_ahead = 8;

/* The sequence bitstream with its three states.  */
struct sequence_decoder
{
  backward_reader reader;
  fse_state literal_lengths;
  fse_state offsets;
  fse_state match_lengths;
  size_t count;
  // decoded counts the sequences read from the bitstream so far; count is the block's total.
  size_t decoded;
  /* Output position after the sequences decoded so far, as far as their
     lengths can be trusted before they are checked.  */
  size_t future;
};

__attribute__ ((always_inline)) inline decoded_sequence
decode_sequence (sequence_decoder &d, frame_state &frame)
{
  backward_reader &r = d.reader;
  // The entries for the current states are taken before the states move on.
  const sequence_entry &oe = d.offsets.table[d.offsets.state];
  const sequence_entry &me = d.match_lengths.table[d.match_lengths.state];
  const sequence_entry &le = d.literal_lengths.table[d.literal_lengths.state];
  /* An offset (at most 31 bits) and a match length (16) fit in one
     refill, a literal length (16) and the three states (26) in the
     next.  */
  backward_refill (r);
  uint32_t offset_value = oe.baseline + backward_read (r, oe.extra_bits);
  decoded_sequence sequence;
  sequence.match_length = me.baseline + backward_read (r, me.extra_bits);
  backward_refill (r);
  sequence.literal_length = le.baseline + backward_read (r, le.extra_bits);
  // Codes 0 and 1, the only ones with fewer than 2 extra bits, are repeat codes.
  sequence.offset = resolve_offset (frame, offset_value, oe.extra_bits < 2,
                                    sequence.literal_length);
  // After the last sequence the states are not updated, so no further bits are read.
  if (++d.decoded < d.count)
    {
      fse_update (d.literal_lengths, r);
      fse_update (d.match_lengths, r);
      fse_update (d.offsets, r);
    }
  d.future += sequence.literal_length;
  // source is where the match will read from; when it wraps below zero or lies past the output, no
  // prefetch is issued.
  size_t source = d.future - sequence.offset;
  if (source < static_cast<size_t> (frame.end - frame.output))
    __builtin_prefetch (frame.output + source);
  d.future += sequence.match_length;
  return sequence;
}

bool
execute_sequences (const unsigned char *p, const unsigned char *end,
                   size_t sequence_count, frame_state &shared,
                   unsigned char *literals, size_t literal_count)
{
  /* A private copy, which the stores to the output cannot alias, keeps
     the frame's fields in registers.  */
  frame_state frame = shared;
  sequence_decoder decoder;
  if (!zstd_backward_bits_init (end, p, &decoder.reader))
    return false;
  // The states are read in the order literal lengths, offsets, match lengths, and the bitstream
  // depends on that order.
  fse_init (decoder.literal_lengths, frame.literal_lengths, decoder.reader);
  fse_init (decoder.offsets, frame.offsets, decoder.reader);
  fse_init (decoder.match_lengths, frame.match_lengths, decoder.reader);
  decoder.count = sequence_count;
  decoder.decoded = 0;
  decoder.future = static_cast<size_t> (frame.write - frame.output);
  unsigned char *literals_end = literals + literal_count;

  /* Sequences are decoded a few ahead of their execution, so that the
     start of each match can be fetched into the cache in the meantime.  */
  decoded_sequence ring[sequences_ahead];
  // When there are fewer sequences than the ring holds, only that many are primed.
  size_t primed = sequence_count < sequences_ahead ? sequence_count
                                                   : sequences_ahead;
  for (size_t i = 0; i < primed; ++i)
    ring[i] = decode_sequence (decoder, frame);

  for (size_t i = 0; i < sequence_count; ++i)
    {
      // Sequence i sits in slot i % 8; once it is taken, the slot receives sequence i + 8.
      decoded_sequence sequence = ring[i % sequences_ahead];
      if (i + sequences_ahead < sequence_count)
        ring[i % sequences_ahead] = decode_sequence (decoder, frame);

      // A sequence cannot take more literals than are left.
      if (sequence.literal_length
          > static_cast<size_t> (literals_end - literals))
        return false;
      copy_literals (frame, literals, sequence.literal_length);
      // room is the space between the write position and the unread literals, which a match must
      // not overwrite.
      size_t room = static_cast<size_t> (literals - frame.write);
      // The offset must be at least 1 and may reach no further back than the start of the output.
      if (sequence.match_length > room || sequence.offset == 0
          || sequence.offset > static_cast<size_t> (frame.write - frame.output))
        return false;
      copy_back_reference (frame.write, sequence.offset,
                           sequence.match_length, room);
      frame.write += sequence.match_length;
    }
  // Every bit of the sequence stream must be used.
  if (!backward_done (decoder.reader))
    return false;
  // Literals left over after the last sequence follow it.
  copy_literals (frame, literals,
                 static_cast<size_t> (literals_end - literals));
  // Only a fully decoded block updates the shared state.
  shared = frame;
  return true;
}

bool
decode_compressed_block (const unsigned char *p, const unsigned char *end,
                         frame_state &frame)
{
  unsigned char *literals;
  size_t literal_count;
  if (!read_literals (&p, end, frame, &literals, &literal_count))
    return false;
  if (p >= end)
    return false;
  // A first byte below 128 is the count itself. 128-254 begin a two-byte count, so 0x81 0x05 gives
  // 256 + 5 = 261; 255 is followed by a 16-bit little-endian value plus 0x7F00.
  size_t sequence_count = *p++;
  if (sequence_count >= 128)
    {
      if (sequence_count < 255)
        {
          if (p >= end)
            return false;
          sequence_count = ((sequence_count - 128) << 8) + *p++;
        }
      else
        {
          if (end - p < 2)
            return false;
          sequence_count = (p[0] | p[1] << 8) + 0x7f00;
          p += 2;
        }
    }
  // Without sequences, the literals are the block's whole output.
  if (sequence_count == 0)
    {
      copy_literals (frame, literals, literal_count);
      return true;
    }
  if (p >= end)
    return false;
  // Bits 7-6 choose the literal-length mode, bits 5-4 the offset mode and bits 3-2 the
  // match-length mode; the tables follow in that order.
  unsigned modes = *p++;
  scratch_layout *s = frame.scratch;
  // The symbol limits 35, 31 and 52 and the log limits 9, 8 and 9 belong to the three kinds in
  // that order.
  return zstd_choose_sequence_table (
             modes >> 6, &p, end, predefined_literal_lengths.entries, 6, s,
             35, s->literal_lengths, 9, zstd_literal_length_entries,
             &frame.literal_lengths)
         && zstd_choose_sequence_table (
             (modes >> 4) & 3, &p, end, predefined_offsets.entries, 5, s, 31,
             s->offsets, 8, zstd_offset_entries, &frame.offsets)
         && zstd_choose_sequence_table (
             (modes >> 2) & 3, &p, end, predefined_match_lengths.entries, 6,
             s, 52, s->match_lengths, 9, zstd_match_length_entries,
             &frame.match_lengths)
         && execute_sequences (p, end, sequence_count, frame, literals,
                               literal_count);
}

/* XXH64 with seed 0, whose low 32 bits are a frame's content checksum.  */
const uint64_t prime1 = 0x9E3779B185EBCA87ull;
const uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
const uint64_t prime3 = 0x165667B19E3779F9ull;
const uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
const uint64_t prime5 = 0x27D4EB2F165667C5ull;

// One round mixes an eight-byte lane: multiply by prime2, rotate by 31, then multiply by prime1.
inline uint64_t
xxh_round (uint64_t accumulator, uint64_t input)
{
  accumulator += input * prime2;
  return std::rotl (accumulator, 31) * prime1;
}

// Folds a finished lane into the hash.
inline uint64_t
xxh_merge (uint64_t hash, uint64_t lane)
{
  hash ^= xxh_round (0, lane);
  return hash * prime1 + prime4;
}

// Input of 32 bytes or more runs through four lanes over 32-byte stripes, which are then merged.
// The length is added, the rest is mixed in 8-, 4- and 1-byte steps, and a final avalanche spreads
// the bits.
uint64_t
xxh64 (const unsigned char *p, size_t length)
{
  const unsigned char *end = p + length;
  uint64_t hash;
  if (length >= 32)
    {
      // The lanes' starting values for seed 0.
      uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
      for (; end - p >= 32; p += 32)
        for (int i = 0; i < 4; ++i)
          lanes[i] = xxh_round (lanes[i], load_le64 (p + 8 * i));
      hash = std::rotl (lanes[0], 1) + std::rotl (lanes[1], 7)
             + std::rotl (lanes[2], 12) + std::rotl (lanes[3], 18);
      for (uint64_t lane : lanes)
        hash = xxh_merge (hash, lane);
    }
  else
    hash = prime5;
  hash += length;
  for (; end - p >= 8; p += 8)
    hash = std::rotl (hash ^ xxh_round (0, load_le64 (p)), 27) * prime1
           + prime4;
  if (end - p >= 4)
    {
      hash = std::rotl (hash ^ load_le32 (p) * prime1, 23) * prime2 + prime3;
      p += 4;
    }
  for (; p < end; ++p)
    hash = std::rotl (hash ^ *p * prime5, 11) * prime1;
  hash ^= hash >> 33;
  hash *= prime2;
  hash ^= hash >> 29;
  hash *= prime3;
  hash ^= hash >> 32;
  return hash;
}

/* Reads the frame header; false unless it is a single-segment frame
   without a dictionary whose content size is OUTPUT_SIZE.  */
bool
read_frame_header (const unsigned char **cursor, const unsigned char *end,
                   size_t output_size, bool *has_checksum)
{
  const unsigned char *p = *cursor;
  if (end - p < 5 || load_le32 (p) != 0xFD2FB528u)
    return false;
  unsigned descriptor = p[4];
  p += 5;
  // Descriptor bits 7-6 give the size field's width, bit 5 marks a single segment, bit 3 is
  // reserved, bit 2 announces a checksum, and bits 1-0 give the dictionary id's width.
  unsigned size_flag = descriptor >> 6;
  bool single_segment = descriptor & 0x20;
  bool reserved = descriptor & 0x08;
  unsigned dictionary_flag = descriptor & 3;
  if (!single_segment || reserved || dictionary_flag != 0)
    return false;
  *has_checksum = descriptor & 0x04;
  // In a single-segment frame the content size is always present, in 1, 2, 4 or 8 bytes, and no
  // window descriptor precedes it.
  static const unsigned char field_sizes[4] = {1, 2, 4, 8};
  size_t field = field_sizes[size_flag];
  if (static_cast<size_t> (end - p) < field)
    return false;
  uint64_t content_size = 0;
  for (size_t i = field; i-- > 0;)
    content_size = content_size << 8 | p[i];
  // Two-byte sizes are stored minus 256: bytes 0x00 0x01 read as 256 and give 512.
  if (field == 2)
    content_size += 256;
  if (content_size != output_size)
    return false;
  *cursor = p + field;
  return true;
}

bool
decode_blocks (const unsigned char **cursor, const unsigned char *end,
               frame_state &frame)
{
  const unsigned char *p = *cursor;
  bool last;
  do
    {
      if (end - p < 3)
        return false;
      // The header is three little-endian bytes: bit 0 marks the last block, bits 1-2 give the
      // type and the rest give the size. So 0x21 0x00 0x00 is a last raw block of 4 bytes.
      uint32_t header = p[0] | p[1] << 8 | p[2] << 16;
      p += 3;
      last = header & 1;
      unsigned type = (header >> 1) & 3;
      size_t size = header >> 3;
      size_t room = static_cast<size_t> (frame.end - frame.write);
      switch (type)
        {
        case 0:
          if (size > static_cast<size_t> (end - p) || size > room)
            return false;
          memcpy (frame.write, p, size);
          frame.write += size;
          p += size;
          break;
        // One byte, repeated SIZE times.
        case 1:
          if (p >= end || size > room)
            return false;
          memset (frame.write, *p++, size);
          frame.write += size;
          break;
        case 2:
          if (size > static_cast<size_t> (end - p)
              || !decode_compressed_block (p, p + size, frame))
            return false;
          p += size;
          break;
        // Type 3 is reserved.
        default:
          return false;
        }
    }
  while (!last);
  *cursor = p;
  return true;
}

} // namespace

// Decodes one frame into exactly OUTPUT_SIZE bytes at OUTPUT, using SCRATCH for every table. It
// returns true only when the whole input is used.
bool
stackscan_zstd_decode (const unsigned char *input, size_t input_length,
                       uint16_t *scratch, unsigned char *output,
                       size_t output_size)
{
  const unsigned char *p = input;
  const unsigned char *end = input + input_length;
  bool has_checksum;
  if (!read_frame_header (&p, end, output_size, &has_checksum))
    return false;

  /* An empty output may come without a block.  */
  unsigned char nothing;
  // A null OUTPUT is replaced by a local byte's address, so the pointer arithmetic below works on
  // a real address.
  if (!output)
    output = &nothing;
  frame_state frame {};
  frame.scratch = reinterpret_cast<scratch_layout *> (scratch);
  // No sequence table exists yet, so repeat mode fails until a table is chosen.
  frame.literal_lengths.log = -1;
  frame.offsets.log = -1;
  frame.match_lengths.log = -1;
  // Every frame starts with repeat offsets 1, 4 and 8.
  frame.repeat[0] = 1;
  frame.repeat[1] = 4;
  frame.repeat[2] = 8;
  frame.output = output;
  frame.write = output;
  frame.end = output + output_size;
  if (!decode_blocks (&p, end, frame) || frame.write != frame.end)
    return false;

  // The content checksum is the low 32 bits of XXH64 over the whole output.
  if (has_checksum)
    {
      if (end - p < 4
          || load_le32 (p) != static_cast<uint32_t> (xxh64 (output,
                                                            output_size)))
        return false;
      p += 4;
    }
  // Nothing may follow the frame.
  return p == end;
}

// Allocates the scratch area for one call and frees it whether or not decoding succeeds; returns 1
// on success and 0 otherwise.
int
stackscan_decode_zstd (stackscan_state *state, const unsigned char *input,
                       size_t input_length, stackscan_error_fn error_callback,
                       void *callback_data, unsigned char *output,
                       size_t output_size)
{
  auto *scratch = static_cast<uint16_t *> (
      stackscan_alloc (state, STACKSCAN_DECODE_SCRATCH_SIZE, error_callback,
                       callback_data));
  if (!scratch)
    return 0;
  bool ok = stackscan_zstd_decode (input, input_length, scratch, output,
                                   output_size);
  stackscan_free (state, scratch, STACKSCAN_DECODE_SCRATCH_SIZE,
                  error_callback, callback_data);
  return ok;
}
