// JSON values: member order and replacement, compact and formatted
// printing, string escapes, numbers and literals.
#include "diagnostics-fixture.h"

#include "diagnostics/json.h"
#include "diagnostics/pretty-print.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

std::string
printed (const json_node &value, bool formatted)
{
  // open_memstream lets the writer print into memory. The buffer and size are only valid after
  // fclose, and the text is copied out before the buffer is freed.
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&buffer, &size);
  json_write_to_stream (&value, stream, formatted);
  fclose (stream);
  std::string text (buffer, size);
  free (buffer);
  return text;
}

std::string
compact (const json_node &value)
{
  return printed (value, false);
}

// The report object of a fatal error without a location.
std::unique_ptr<json_list>
fatal_error_document ()
{
  // Builds, by hand, the same report shape the output tests expect, so that printing can be
  // checked without a run.
  auto document = std::make_unique<json_list> ();
  json_map *report = new json_map;
  json_map_put_text (report, "kind", "fatal error");
  json_map_put_text (report, "message", "no input files");
  report->set ("children", new json_list);
  json_map_put_int (report, "column-origin", 1);
  report->set ("locations", new json_list);
  json_map_put_flag (report, "escape-source", false);
  document->append (report);
  return document;
}

TEST (JsonValues, ReportDocumentCompact)
{
  EXPECT_EQ (compact (*fatal_error_document ()),
             "[{\"kind\": \"fatal error\", \"message\": \"no input files\", "
             "\"children\": [], \"column-origin\": 1, \"locations\": [], "
             "\"escape-source\": false}]");
}

TEST (JsonValues, ReportDocumentFormatted)
{
  EXPECT_EQ (printed (*fatal_error_document (), true),
             "[{\"kind\": \"fatal error\",\n"
             "  \"message\": \"no input files\",\n"
             "  \"children\": [],\n"
             "  \"column-origin\": 1,\n"
             "  \"locations\": [],\n"
             "  \"escape-source\": false}]");
}

// "{\"key\": " is 8 characters, so the inner "a" sits at column 9 and "bb" is indented 9 spaces. "
// \"k2\": [" puts the 1 at column 8, so null gets 8 spaces. The outer "k2" lines up under "key" at
// column 1.
TEST (JsonValues, NestedMembersLineUpUnderTheirFirstSibling)
{
  json_map outer;
  json_map *inner = new json_map;
  json_map_put_int (inner, "a", 1);
  json_map_put_int (inner, "bb", 2);
  outer.set ("key", inner);
  json_list *list = new json_list;
  list->append (new json_int (1));
  list->append (new json_constant (JSON_NULL));
  outer.set ("k2", list);
  EXPECT_EQ (printed (outer, true), "{\"key\": {\"a\": 1,\n"
                                    "         \"bb\": 2},\n"
                                    " \"k2\": [1,\n"
                                    "        null]}");
  EXPECT_EQ (compact (outer), "{\"key\": {\"a\": 1, \"bb\": 2}, "
                              "\"k2\": [1, null]}");
}

// An empty map or list prints without line breaks in both modes.
TEST (JsonValues, EmptyContainersStayOnOneLine)
{
  json_map object;
  json_list array;
  for (bool formatted : { false, true })
    {
      EXPECT_EQ (printed (object, formatted), "{}");
      EXPECT_EQ (printed (array, formatted), "[]");
    }
}

// Setting "a" again replaces the value and its type in place, and the key stays ahead of "b".
TEST (JsonValues, SettingAKeyAgainKeepsItsPlace)
{
  json_map object;
  json_map_put_int (&object, "a", 1);
  json_map_put_int (&object, "b", 2);
  json_map_put_text (&object, "a", "again");
  EXPECT_EQ (compact (object), "{\"a\": \"again\", \"b\": 2}");
  ASSERT_NE (object.get ("a"), nullptr);
  EXPECT_EQ (object.get ("a")->node_kind (), JSON_STRING);
  EXPECT_EQ (object.get ("missing"), nullptr);
}

// Since 37 and 100 share no factor, (i * 37) % 100 visits each of k0 to k99 exactly once in
// scrambled order, so the expected text checks insertion order rather than sorted order.
TEST (JsonValues, ManyKeysKeepInsertionOrder)
{
  json_map object;
  std::string expected = "{";
  for (int i = 0; i < 100; i++)
    {
      std::string key = "k" + std::to_string ((i * 37) % 100);
      json_map_put_int (&object, key.c_str (), i);
      expected += (i ? ", \"" : "\"") + key + "\": " + std::to_string (i);
    }
  EXPECT_EQ (compact (object), expected + "}");
}

TEST (JsonValues, StringEscapes)
{
  struct
  {
    std::string bytes;
    const char *json;
  } cases[] = {
    { "tab\there", "\"tab\\there\"" },
    { "\b\f\n\r", "\"\\b\\f\\n\\r\"" },
    { "quote\" back\\slash", "\"quote\\\" back\\\\slash\"" },
    { std::string ("a\0b", 3), "\"a\\u0000b\"" },
    { "\x1b[0m", "\"\\u001b[0m\"" },
    { "\x01\x1f", "\"\\u0001\\u001f\"" },
    { "caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"" },
    // Bytes that are not valid UTF-8 keep the document valid.
    { "bad \xff end", "\"bad \\u00ff end\"" },
    { "cut \xc3", "\"cut \\u00c3\"" },
    { "surrogate \xed\xa0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\"" },
    { "too big \xf4\x90\x80\x80", "\"too big \\u00f4\\u0090\\u0080\\u0080\"" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (compact (string (c.bytes.data (), c.bytes.size ())), c.json)
      << c.json;
}

TEST (JsonValues, KeysAreEscapedAndIndentByTheirOwnLength)
{
  json_map object;
  json_list *list = new json_list;
  list->append (new json_int (1));
  list->append (new json_int (2));
  // The key's three bytes put the 2 at column 9; counting the escaped form would give 10.
  object.set ("a\"b", list);
  // The indentation counts the key's three bytes, not its escaped form.
  EXPECT_EQ (printed (object, true), "{\"a\\\"b\": [1,\n"
                                     "         2]}");
}

TEST (JsonValues, Numbers)
{
  // Both ends of the 64-bit range print exactly, while NaN and infinity, which JSON cannot hold,
  // print as null.
  EXPECT_EQ (compact (json_int (INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ (compact (json_int (INT64_MAX)), "9223372036854775807");
  EXPECT_EQ (compact (json_real (0.1)), "0.1");
  EXPECT_EQ (compact (json_real (1e20)), "1e+20");
  EXPECT_EQ (compact (json_real (std::nan (""))), "null");
  EXPECT_EQ (compact (json_real (std::numeric_limits<double>::infinity ())),
             "null");
}

TEST (JsonValues, Literals)
{
  EXPECT_EQ (compact (json_constant (JSON_TRUE)), "true");
  EXPECT_EQ (compact (json_constant (JSON_FALSE)), "false");
  EXPECT_EQ (compact (json_constant (JSON_NULL)), "null");
  EXPECT_EQ (json_constant (JSON_NULL).node_kind (), JSON_NULL);
}

TEST (JsonValues, StringsFromTextAndFromBytes)
{
  // Built from text, the length is measured; built from bytes, only the given count is taken.
  string text ("abc");
  EXPECT_EQ (text.size (), 3u);
  string bytes ("abcdef", 2);
  EXPECT_EQ (compact (bytes), "\"ab\"");
}

// Misuse ends the run as an internal error.
class JsonMisuse : public DiagnosticsTest
{
};

TEST_F (JsonMisuse, NullsAndBadLiteralsAreInternalErrors)
{
  // Each body runs in a child, which must exit with status 4 and print the internal error message.
  auto check = [] (auto body) {
    child_result r = run_in_child ([&] {
      // The message goes to standard error, which is what the child result captures.
      global_diagnostics->formatter->output->stream = stderr;
      body ();
    });
    EXPECT_TRUE (r.exited_with (4)) << r.err;
    EXPECT_NE (r.err.find ("internal compiler error: in "), std::string::npos)
      << r.err;
  };
  check ([] { json_map ().set (nullptr, new json_int (1)); });
  check ([] { json_map ().set ("k", nullptr); });
  check ([] { json_list ().append (nullptr); });
  check ([] { string s ((const char *) nullptr); });
  // A literal made from a cast kind value only fails when it is printed.
  check ([] { compact (json_constant ((json_kind) 3)); });
}

} // namespace
