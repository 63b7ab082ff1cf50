/* Helpers of the DWARF reader's tests: a little-endian byte builder for
   hand-made debug sections, and an error log for the reader's callback.  */
#ifndef TAV_TESTS_UNIT_STACKTRACE_DWARF_BYTES_H
#define TAV_TESTS_UNIT_STACKTRACE_DWARF_BYTES_H

#include "stacktrace/dwarf.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/* Builds a byte image by appending. Every writer returns *this so that calls chain, and size and
   bytes expose the buffer to serve as a section. */
struct dwarf_bytes
{
  std::vector<unsigned char> data;

  dwarf_bytes &
  u8 (uint64_t value)
  {
    data.push_back ((unsigned char) value);
    return *this;
  }
  /* Writes SIZE bytes, low byte first, and drops any higher bits: fixed (0x1234, 2) appends 0x34
     0x12. */
  dwarf_bytes &
  fixed (uint64_t value, int size)
  {
    for (int i = 0; i < size; ++i)
      data.push_back ((unsigned char) (value >> (8 * i)));
    return *this;
  }
  dwarf_bytes &u16 (uint64_t value) { return fixed (value, 2); }
  dwarf_bytes &u32 (uint64_t value) { return fixed (value, 4); }
  dwarf_bytes &u64 (uint64_t value) { return fixed (value, 8); }
  /* Seven bits go into each byte, and the high bit is set on all but the last: 300 gives 0xac
     0x02, and 0 gives the single byte 0. */
  dwarf_bytes &
  uleb (uint64_t value)
  {
    do
      {
        unsigned char byte = value & 0x7f;
        value >>= 7;
        data.push_back (value ? byte | 0x80 : byte);
      }
    while (value);
    return *this;
  }
  /* Shifting by 6 first keeps bit 6 of the current byte in the value, so the loop stops only once
     that bit matches all remaining sign bits. Thus -42 gives the single byte 0x56, while 64 needs
     0xc0 0x00 so that it is not read as negative. */
  dwarf_bytes &
  sleb (int64_t value)
  {
    for (;;)
      {
        unsigned char byte = value & 0x7f;
        value >>= 6;
        if (value == 0 || value == -1)
          {
            data.push_back (byte);
            return *this;
          }
        value >>= 1;
        data.push_back (byte | 0x80);
      }
  }
  dwarf_bytes &
  str (const std::string &text)
  {
    data.insert (data.end (), text.begin (), text.end ());
    data.push_back (0);
    return *this;
  }
  dwarf_bytes &
  append (const dwarf_bytes &other)
  {
    data.insert (data.end (), other.data.begin (), other.data.end ());
    return *this;
  }
  /* A 32-bit unit: its length, then BODY.  */
  dwarf_bytes &
  unit (const dwarf_bytes &body)
  {
    /* The length counts only BODY, not its own four bytes. */
    u32 (body.data.size ());
    return append (body);
  }
  size_t size () const { return data.size (); }
  const unsigned char *bytes () const { return data.data (); }
};

struct dwarf_log
{
  std::vector<std::pair<std::string, int>> errors;
};

/* The reader's error callback. DATA must point to a dwarf_log, and messages are kept in the order
   they arrive. */
inline void
log_dwarf_error (void *data, const char *message, int errnum)
{
  static_cast<dwarf_log *> (data)->errors.emplace_back (message, errnum);
}

/* The log expected when exactly one error was reported. */
inline std::vector<std::pair<std::string, int>>
one_error (const char *message, int errnum)
{
  return { { message, errnum } };
}

#endif
