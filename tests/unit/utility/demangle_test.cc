// The C++ demangler: a table of mangled names with their texts covering
// every family of node kinds and the option bits, then the entry points,
// the readers and builders, the print buffer's flushes and the limits.
#include "utility/demangle-internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Parameters only, the bits that the parse fixtures below pass.
constexpr unsigned P = DEMANGLE_PARAMETERS;
constexpr unsigned D = 3; // the host's default: parameters and qualifiers

// One demangling case: the options, the input and the exact text expected.
struct row
{
  // Option bits passed unchanged to demangle_to_text.
  unsigned options;
  const char *mangled;
  const char *text; // null: the name does not demangle
};

// Each row is checked by EveryRowGivesItsText below; a null text expects the "<null>" that
// demangled gives for a failed name.
const row rows[] = {
  // Plain, nested and qualified names; anonymous namespaces.
  { D, "_Z1fv", "f()" },
  { D, "_Z1fi", "f(int)" },
  { 0, "_Z1fi", "f" },
  { D, "_ZN1A1B1fEv", "A::B::f()" },
  { D, "_ZN12_GLOBAL__N_11fEv", "(anonymous namespace)::f()" },
  { D, "_ZL3foo", "foo" },
  { D, "_ZSt4cout", "std::cout" },
  // Templates, template parameters, return types, nested closing blanks.
  { D, "_ZN1A1fIiEEvT_", "void A::f<int>(int)" },
  { D, "_ZN1A1BIiE1fIcEEvT_", "void A::B<int>::f<char>(char)" },
  { D, "_Z1fI1AIS0_IiEEEvv", "void f<A<A<int> > >()" },
  { D, "_ZN1AltIiEEbv", "bool A::operator< <int>()" },
  { D, "_Z1fIJidEEvDpT_", "void f<int, double>(int, double)" },
  { D, "_Z1fIJEEvDpT_", "void f<>()" },
  { D, "_ZN5clang6interp15ByteCodeEmitter6emitOpIJEEEbNS0_6OpcodeEDpRKT_RKNS0_10SourceInfoE",
    "bool clang::interp::ByteCodeEmitter::emitOp<>(clang::interp::Opcode, "
    "clang::interp::SourceInfo const&)" },
  { D, "_Z1fI1AIiJEEEvv", "void f<A<int> >()" },
  { D, "_Z1fI1AIiEJEEvv", "void f<A<int>>()" },
  // Substitutions and standard abbreviations.
  { D, "_ZSt4swapIiEvRT_S1_", "void std::swap<int>(int&, int&)" },
  { D, "_ZN1A1fEOS_", "A::f(A&&)" },
  { D, "_ZNSt6vectorIiSaIiEE9push_backERKi",
    "std::vector<int, std::allocator<int> >::push_back(int const&)" },
  { D, "_ZNSsC1Ev",
    "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::"
    "basic_string()" },
  { D, "_ZNSi4readEPcl", "std::istream::read(char*, long)" },
  { D | DEMANGLE_LONG_SUBSTITUTIONS, "_ZNSi4readEPcl",
    "std::basic_istream<char, std::char_traits<char> >::read(char*, long)" },
  { D, "_ZNSdD0Ev",
    "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()" },
  { D, "_ZNSaIcED1Ev", "std::allocator<char>::~allocator()" },
  { D, "_Z1fS_", nullptr },
  // Constructors, destructors and conversion operators.
  { D, "_ZN1AC2Ev", "A::A()" },
  { D, "_ZN1AIiEC1Ev", "A<int>::A()" },
  { D, "_ZN1AD0Ev", "A::~A()" },
  { D, "_ZN1AD3Ev", nullptr },
  { D, "_ZN1AcviEv", "A::operator int()" },
  { D, "_ZN1AcvT_IiEEv", "A::operator int<int>()" },
  // An inheriting constructor constructs its own class, not the base.
  { D, "_ZN1BCI21AEi", "B::B(int)" },
  { D, "_ZN1N1BCI1NS_1AEEi", "N::B::B(int)" },
  { D, "_ZN1BIiECI21AIiEEi", "B<int>::B(int)" },
  // Function types, qualifiers and declarators.
  { D, "_ZNK1A1fEv", "A::f() const" },
  { D, "_ZNKR1A1fEv", "A::f() const &" },
  { D, "_ZNO1A1fEv", "A::f() &&" },
  { D, "_ZNH1A1fES_", "A::f(this A)" },
  { D, "_Z1fPFviE", "f(void (*)(int))" },
  { D, "_Z1fPFPFviEcE", "f(void (*(*)(char))(int))" },
  { D, "_Z1fPKFviE", "f(void (*)(int) const)" },
  { D, "_Z1fPKc", "f(char const*)" },
  { D, "_Z1fKPc", "f(char* const)" },
  { D, "_Z1fPDoFvvE", "f(void (*)() noexcept)" },
  { D, "_Z1fPDOLb1EEFvvE", "f(void (*)() noexcept(true))" },
  { D, "_Z1fPDwiEFvvE", "f(void (*)() throw(int))" },
  { D, "_Z1fPDxFvvE", "f(void (*)() transaction_safe)" },
  { D, "_Z1fRA3_i", "f(int (&) [3])" },
  { D, "_Z1fA2_A3_i", "f(int [2][3])" },
  { D, "_Z1fPKA3_i", "f(int const (*) [3])" },
  // Pointers to members, vectors, complex and vendor types.
  { D, "_Z1fM1AFviE", "f(void (A::*)(int))" },
  { D, "_Z1fM1AKFviE", "f(void (A::*)(int) const)" },
  { D, "_Z1fM1Ai", "f(int A::*)" },
  { D, "_Z1fDv4_f", "f(float __vector(4))" },
  { D, "_Z1fCd", "f(double _Complex)" },
  { D, "_Z1fGd", "f(double _Imaginary)" },
  { D, "_Z1fU8__vectori", "f(int __vector)" },
  { D, "_Z1fu3foo", "f(foo)" },
  // Builtin types and their extended forms.
  { D, "_Z1fDF16_DF64xDF16b",
    "f(_Float16, _Float64x, std::bfloat16_t)" },
  { D, "_Z1fDnDaDcDsDiDu",
    "f(decltype(nullptr), auto, decltype(auto), char16_t, char32_t, char8_t)" },
  { D, "_Z1fDdDeDfDh", "f(decimal64, decimal128, decimal32, half)" },
  { D, "_Z1fahtjmxyno",
    "f(signed char, unsigned char, unsigned short, unsigned int, unsigned "
    "long, long long, unsigned long long, __int128, unsigned __int128)" },
  // Local names, discriminators, default arguments, lambdas, unnamed types.
  { D, "_ZZN1A1fEvE1x", "A::f()::x" },
  { D, "_ZZ1fvE1x_0", "f()::x" },
  { D, "_ZZ1fvEs_1", "f()::string literal" },
  { D, "_ZZ1fvEN1B1gIiEEvT_", "void f()::B::g<int>(int)" },
  { D, "_ZZ1fvENKUlvE_clEv", "f()::{lambda()#1}::operator()() const" },
  { D, "_ZZ1fvENKUlT_E_clIiEEDaS_",
    "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const" },
  { D, "_ZZ1fvENKUlTyT_E_clIiEEDaS_",
    "auto f()::{lambda<typename $T0>($T0)#1}::operator()<int>(int) const" },
  { D, "_ZZ1fvENKUlTyTnT_vE0_clIiLi1EEEDav",
    "auto f()::{lambda<typename $T0, $T0 $N1>()#2}::operator()<int, 1>() "
    "const" },
  { D, "_ZZ1fvENKUlTtTyEvE_clIiEEDav",
    "auto f()::{lambda<template<typename> class $TT0>()#1}::operator()<int>() "
    "const" },
  { D, "_ZZ1fiEd_NKUlvE_clEv",
    "f(int)::{default arg#1}::{lambda()#1}::operator()() const" },
  { D, "_ZN1AUt0_E", "A::{unnamed type#2}" },
  // ABI tags, friends, structured bindings, modules, constraints.
  { D, "_ZN1N1fB5cxx11Ev", "N::f[abi:cxx11]()" },
  { D, "_ZN1AF1fEv", "A::f[friend]()" },
  { D, "_ZN1ADC1a1bEE", "A::[a, b]" },
  { D, "_ZW3mod1fv", "f@mod()" },
  { D, "_ZW3modW3sub1fv", "f@mod.sub()" },
  { D, "_ZW3modWP4part1fv", "f@mod:part()" },
  { D, "_ZGIW3mod", "initializer for module mod" },
  { D, "_Z1fIiQ3cndEvv", "void f<int>() requires cnd" },
  // Clone suffixes.
  { D, "_Z3foov.constprop.0.isra.1", "foo() [clone .constprop.0] [clone .isra.1]" },
  { D, "_ZN1A1fEv.cold", "A::f() [clone .cold]" },
  { 0, "_ZN1A1fEv.cold", "A::f" },
  { D, "_Z1fv.", nullptr },
  // Special names.
  { D, "_ZTV1A", "vtable for A" },
  { D, "_ZTT1A", "VTT for A" },
  { D, "_ZTI1A", "typeinfo for A" },
  { D, "_ZTS1A", "typeinfo name for A" },
  { D, "_ZTF1A", "typeinfo fn for A" },
  { D, "_ZTJ1A", "java Class for A" },
  { D, "_ZTC1A0_1B", "construction vtable for B-in-A" },
  { D, "_ZThn8_N1A1fEv", "non-virtual thunk to A::f()" },
  { D, "_ZTv0_n24_N1A1fEv", "virtual thunk to A::f()" },
  { D, "_ZTch0_h8_N1A1fEv", "covariant return thunk to A::f()" },
  { D, "_ZGVZ1fvE1x", "guard variable for f()::x" },
  { D, "_ZTH1x", "TLS init function for x" },
  { D, "_ZTW1x", "TLS wrapper function for x" },
  { D, "_ZGR1x0", "reference temporary #0 for x" },
  { D, "_ZGAN1A1fEv", "hidden alias for A::f()" },
  { D, "_ZGTt1fv", "transaction clone for f()" },
  { D, "_ZGTn1fv", "non-transaction clone for f()" },
  { D, "_ZTAXtl1AEE", "template parameter object for A{}" },
  { D, "_ZGr5_a$Sb", "java resource a/b" },
  { D, "_GLOBAL__I_foo", "global constructors keyed to foo" },
  { D, "_GLOBAL__D__Z1fv", "global destructors keyed to f()" },
  // Operator names.
  { D, "_ZN1AplERKS_", "A::operator+(A const&)" },
  { D, "_ZN1AixEi", "A::operator[](int)" },
  { D, "_ZN1AnwEm", "A::operator new(unsigned long)" },
  { D, "_ZN1AdaEPv", "A::operator delete[](void*)" },
  { D, "_ZN1AawEv", "A::operator co_await()" },
  { D, "_ZN1AssERKS_", "A::operator<=>(A const&)" },
  { D, "_Zli5_suffPKc", "operator\"\" _suff(char const*)" },
  { D, "_ZN1Av13fooEv", "A::operator foo()" },
  // Literals.
  { D, "_Z1fILb1EEvv", "void f<true>()" },
  { D, "_Z1fILb2EEvv", "void f<(bool)2>()" },
  { D, "_Z1fILin5EEvv", "void f<-5>()" },
  { D, "_Z1fILj5ELl5ELm5ELx5ELy5EEvv", "void f<5u, 5l, 5ul, 5ll, 5ull>()" },
  { D, "_Z1fILs5EEvv", "void f<(short)5>()" },
  { D, "_Z1fILd3ff0000000000000EEvv", "void f<(double)[3ff0000000000000]>()" },
  { D, "_Z1fILDnEEvv", "void f<decltype(nullptr)>()" },
  { D, "_Z1fILiEEvv", nullptr },
  // Expressions.
  { D, "_Z1fIiEvPAplT_Li1E_i", "void f<int>(int (*) [(int)+(1)])" },
  { D, "_Z1fIiEDTplfp_fp_ET_", "decltype ({parm#1}+{parm#1}) f<int>(int)" },
  { D, "_Z1fIiEvDTgtfp_fp_E", "void f<int>(decltype (({parm#1}>{parm#1})))" },
  { D, "_Z1fIiEvDTscT_Li1EE", "void f<int>(decltype (static_cast<int>(1)))" },
  { D, "_Z1fIiEvDTcvT_Li1EE", "void f<int>(decltype ((int)(1)))" },
  { D, "_Z1fIiEvDTcl1gfp_EE", "void f<int>(decltype (g({parm#1})))" },
  { D, "_Z1fIiEvDTixfp_Li0EE", "void f<int>(decltype ({parm#1}[0]))" },
  { D, "_Z1fIiEvDTptfp_1xE", "void f<int>(decltype ({parm#1}->x))" },
  { D, "_Z1fIiEvDTquLb1ELi1ELi2EE", "void f<int>(decltype ((true)?(1) : (2)))" },
  { D, "_Z1fIiEvDTppfp_E", "void f<int>(decltype ({parm#1}++))" },
  { D, "_Z1fIiEvDTpp_fp_E", "void f<int>(decltype (++{parm#1}))" },
  { D, "_Z1fIiEvDTstT_E", "void f<int>(decltype (sizeof (int)))" },
  { D, "_Z1fIiEvDTnxfp_E", "void f<int>(decltype (noexcept({parm#1})))" },
  { D, "_Z1fIiEvDTtwLi1EE", "void f<int>(decltype (throw (1)))" },
  { D, "_Z1fIiEvDTsr1A1xE", "void f<int>(decltype (A::x))" },
  { D, "_Z1fIiEvDTilLi1ELi2EEE", "void f<int>(decltype ({1, 2}))" },
  { D, "_Z1fIiEvDTu3fooLi1EEE", "void f<int>(decltype (foo(1)))" },
  { D, "_Z1fIiEvDTnw_T_piLi1EEE", "void f<int>(decltype (new int(1)))" },
  { D, "_Z1fIiEvDTgsnw_T_EE", "void f<int>(decltype (::new int))" },
  { D, "_Z1fIJidEEvPAsZT__i", "void f<int, double>(int (*) [2])" },
  { D, "_Z1fIJiiEEvDTflplfp_E", "void f<int, int>(decltype ((...+{parm#1})))" },
  { D, "_Z1fIJiiEEvDTfLplLi0Efp_E",
    "void f<int, int>(decltype (((0)+...+{parm#1})))" },
  { D, "_Z1fIiEvDTtl1Adi1xLi1EEE", "void f<int>(decltype (A{.x=(1)}))" },
  { D, "_Z1fIiEvDTtl1AdXLi0ELi3ELi1EEE",
    "void f<int>(decltype (A{[0 ... 3]=(1)}))" },
  { D, "_Z1fIXadL_Z1gvEEEvv", "void f<&(g())>()" },
  // Option bits: return type after or left out, Java style, bare types.
  { D | DEMANGLE_RETURN_AFTER, "_Z1fIiEcT_", "f<int>(int)char" },
  { D | DEMANGLE_RETURN_OMIT, "_Z1fIiEcT_", "f<int>(int)" },
  { 0x25, "_ZN4java4lang6String6lengthEv", "java.lang.String.length()" },
  { 0x25, "_ZN1A1fEPi", "A.f(int)" },
  { 0x25, "_Z1fP6JArrayIiE", "f(int[])" },
  { 0x25, "_ZN1A7f__U41_Ev", "A.fA()" },
  { 0x25, "_ZN1A6f__U41Ev", "A.f__U41()" },
  { D | DEMANGLE_BARE_TYPES, "PKc", "char const*" },
  { D, "PKc", nullptr },
  { D | DEMANGLE_BARE_TYPES, "T_", nullptr },
};

// A parse state over TEXT with arrays of the capacities its length gives.
struct parse_fixture
{
  // Owns the input, so the parse state's pointers into it stay valid for the fixture's lifetime.
  std::string text;
  // One slot more than the state is allowed to take: for a length of 2, the builders test finds
  // exactly 4 nodes usable.
  std::vector<demangle_node> nodes;
  // Likewise one above the substitution limit, which is 2 for a length of 2.
  std::vector<demangle_node *> subs;
  demangle_parse_state st;

  explicit parse_fixture (std::string input, unsigned options = 0)
      : text (std::move (input)), nodes (2 * text.size () + 1),
        subs (text.size () + 1)
  {
    // Computes the state's capacities from the length alone; the arrays are attached only
    // afterwards, so they must already be sized when the next two lines run.
    demangle_state_init (text.c_str (), options, text.size (), &st);
    st.nodes = nodes.data ();
    st.substitutions = subs.data ();
    st.unresolved_state = 1;
  }
};

// Turns a null result into the string "<null>", so that a failure shows up as readable text in
// EXPECT_EQ, and frees the heap text the entry point returns.
std::string
demangled (unsigned options, const char *mangled)
{
  char *text = demangle_to_text (mangled, options);
  std::string result = text ? text : "<null>";
  free (text);
  return result;
}

// Every row runs with its own options; the failure message names the input and the options so the
// failing row can be found.
TEST (DemangleTable, EveryRowGivesItsText)
{
  for (const row &r : rows)
    EXPECT_EQ (demangled (r.options, r.mangled), r.text ? r.text : "<null>")
        << r.mangled << " with options " << r.options;
}

// A sink that records the pieces it receives.
struct pieces
{
  // Pieces in the order delivered; their concatenation is the whole output.
  std::vector<std::string> texts;
  // Piece lengths kept apart, so tests can compare the flush pattern without the text.
  std::vector<uint64_t> lengths;
};

// Sink callback: checks that every piece is NUL-terminated at its length, then records it.
void
record_piece (const char *text, uint64_t length, void *opaque)
{
  pieces *p = (pieces *) opaque;
  EXPECT_EQ (text[length], '\0');
  p->texts.emplace_back (text, length);
  p->lengths.push_back (length);
}

// Builds a source name: the decimal length, then that many 'x', so long_name (3) is "3xxx".
std::string
long_name (size_t length)
{
  return std::to_string (length) + std::string (length, 'x');
}

// A 255-character name fits the print buffer exactly and arrives as a single piece at the end.
TEST (DemangleSink, ExactlyTwoHundredFiftyFiveCharactersReachTheFinalFlushOnly)
{
  std::string mangled = "_Z" + long_name (255);
  pieces p;
  ASSERT_EQ (demangle_to_sink (mangled.c_str (), 0, record_piece, &p), 1);
  ASSERT_EQ (p.lengths, (std::vector<uint64_t>{ 255 }));
}

// One character more fills the buffer, so 255 characters are flushed first and the last one
// arrives in the final flush.
TEST (DemangleSink, TheTwoHundredFiftySixthCharacterFlushesFirst)
{
  std::string mangled = "_Z" + long_name (256);
  pieces p;
  ASSERT_EQ (demangle_to_sink (mangled.c_str (), 0, record_piece, &p), 1);
  ASSERT_EQ (p.lengths, (std::vector<uint64_t>{ 255, 1 }));
}

TEST (DemangleSink, FinalFlushHappensEvenWithNothingPending)
{
  // An empty template argument list prints nothing at all.
  parse_fixture f ("xx");
  demangle_parse_state &st = f.st;
  // Builds the empty list node by hand, since no mangled name parses to just that.
  demangle_node *list = demangle_new_node (&st, kind_template_arg_list,
                                           nullptr, nullptr);
  ASSERT_NE (list, nullptr);
  pieces p;
  // The sink is still called once, with a zero-length piece, so a caller always sees an end.
  EXPECT_EQ (demangle_emit_tree (0, list, record_piece, &p), 1);
  EXPECT_EQ (p.lengths, (std::vector<uint64_t>{ 0 }));
}

TEST (DemangleSink, NothingIsAppendedAfterAFailure)
{
  // The template parameter has no template to refer to: printing fails
  // after "f<" and the closing '>' is never appended.
  pieces p;
  // Returns 0; whatever was flushed before the failure stays delivered, and nothing follows it.
  EXPECT_EQ (demangle_to_sink ("_Z1fIT_Evv", D, record_piece, &p), 0);
  std::string all;
  for (const std::string &piece : p.texts)
    all += piece;
  EXPECT_EQ (all, "void f<");
}

TEST (DemangleLimits, InputLengthLimit)
{
  // 2 + 4 + 1018 = 1024 bytes, the longest input accepted by default.
  std::string ok = "_Z" + long_name (1024 - 6);
  ASSERT_EQ (ok.size (), 1024u);
  EXPECT_NE (demangled (0, ok.c_str ()), "<null>");
  // "1019" plus 1019 'x' brings the input to 1025 bytes, one past the limit.
  std::string too_long = "_Z" + long_name (1025 - 6);
  ASSERT_EQ (too_long.size (), 1025u);
  EXPECT_EQ (demangled (0, too_long.c_str ()), "<null>");
  // With the limit lifted, the text is the 1019 'x' left after substr (6) skips "_Z1019".
  EXPECT_EQ (demangled (DEMANGLE_UNLIMITED, too_long.c_str ()),
             too_long.substr (6));
}

// A name whose k-th parameter is B<X, X> of the parameter before it: its
// text doubles with every parameter while the input grows by a few bytes.
std::string
doubling_name (int levels)
{
  // Writes a substitution sequence number in base 36, digits first and then capital letters, so 1
  // is "1" and 36 is "10".
  auto seq = [] (int n) {
    std::string digits;
    do
      {
        int d = n % 36;
        digits.insert (digits.begin (), (char) (d < 10 ? '0' + d : 'A' + d - 10));
        n /= 36;
      }
    while (n);
    return digits;
  };
  // Parameters A and B<A, A>; as substitutions, S_ is A, S0_ is B and S1_ is B<A, A>.
  std::string mangled = "_Z1f1A1BIS_S_E";
  for (int k = 1; k < levels; k++)
    mangled += "S0_IS" + seq (k) + "_S" + seq (k) + "_E";
  return mangled;
}

// Sink that only adds up the lengths delivered, keeping no text, so a capped megabyte of output
// costs nothing to hold.
void
count_length (const char *, uint64_t length, void *opaque)
{
  *(uint64_t *) opaque += length;
}

// Three levels give four parameters, the last one already holding B<A, A> four times.
TEST (DemangleLimits, OutputIsCappedAtOneMebibyte)
{
  std::string small = doubling_name (3);
  EXPECT_EQ (demangled (D, small.c_str ()),
             "f(A, B<A, A>, B<B<A, A>, B<A, A> >, "
             "B<B<B<A, A>, B<A, A> >, B<B<A, A>, B<A, A> > >)");
  // Twenty levels keep the input under 300 bytes while the text would grow to about 2^20 copies of
  // B<A, A>.
  std::string big = doubling_name (20);
  ASSERT_LT (big.size (), 300u);
  EXPECT_EQ (demangled (D, big.c_str ()), "<null>");
  uint64_t delivered = 0;
  EXPECT_EQ (demangle_to_sink (big.c_str (), D, count_length, &delivered), 0);
  // The sink receives exactly the capped amount before the failure is reported with 0.
  EXPECT_EQ (delivered, demangle_output_limit);
}

// Depth d gives 3d + 5 bytes: "_Z1f", d 'F', "v", and d "vE" that each give a parameter list and
// close one type.
TEST (DemangleLimits, FunctionTypeNesting)
{
  auto nested = [] (int depth) {
    // Each function type returns the next one and takes no parameters.
    std::string mangled = "_Z1f";
    for (int i = 0; i < depth; i++)
      mangled += "F";
    mangled += "v";
    for (int i = 0; i < depth; i++)
      mangled += "vE";
    return mangled;
  };
  // 2049 nested function types still parse, one more fails; the input of
  // the deeper case is beyond the size limit, so both run unlimited.
  std::string ok = nested (2049);
  std::string deep = nested (2050);
  // The fixture calls demangle_parse_top directly, so the 6152-byte input meets no length check;
  // only the nesting limit applies.
  parse_fixture within (ok, P);
  EXPECT_NE (demangle_parse_top (&within.st, 1), nullptr);
  parse_fixture beyond (deep, P);
  // One more level of nesting makes the parse return null.
  EXPECT_EQ (demangle_parse_top (&beyond.st, 1), nullptr);
  parse_fixture unlimited (deep, P | DEMANGLE_UNLIMITED);
  // DEMANGLE_UNLIMITED lifts the nesting limit as well, and the same input parses.
  EXPECT_NE (demangle_parse_top (&unlimited.st, 1), nullptr);
}

TEST (DemangleLimits, DeepNestingWithoutTheSizeLimitFailsCleanly)
{
  // Far deeper than any printable tree: the parser gives up instead of
  // running off its stack, whichever construct nests.
  std::string pointers (200000, 'P');
  std::string mangled = "_Z1f" + pointers + "i";
  // Two hundred thousand pointer levels on one parameter still come back as a plain failure.
  EXPECT_EQ (demangled (D | DEMANGLE_UNLIMITED, mangled.c_str ()), "<null>");
  std::string nested = "_ZN1A" + std::string (100000, 'Z') + "1fvE";
  // demangle_ctor_kind has no size limit, so only the depth guard stops this nesting; 0 means no
  // constructor was found.
  EXPECT_EQ (demangle_ctor_kind (nested.c_str ()), 0);
  std::string packs = "_Z1fIJ" + std::string (30000, 'J')
                      + std::string (30000, 'E') + "EEv";
  // Thirty thousand nested argument packs.
  EXPECT_EQ (demangled (D | DEMANGLE_UNLIMITED, packs.c_str ()), "<null>");
  std::string thunks = "_Z";
  for (int i = 0; i < 30000; i++)
    thunks += "Th0_";
  thunks += "1fv";
  // Thirty thousand thunk prefixes chained in front of the name.
  EXPECT_EQ (demangled (D | DEMANGLE_UNLIMITED, thunks.c_str ()), "<null>");
  // Within the limit of what prints, unlimited inputs still demangle.
  std::string some = "_Z1f" + std::string (600, 'P') + "i";
  std::string expected = "f(int" + std::string (600, '*') + ")";
  // A 600-level pointer prints as int followed by 600 '*'.
  EXPECT_EQ (demangled (D | DEMANGLE_UNLIMITED, some.c_str ()), expected);
}

// A conversion operator's type whose template parameters each take the
// argument list that follows: every list is first read as the operator's
// own and read again as the parameter's, at every level of the nesting.
std::string
nested_conversion (const char *before, int levels, const char *after)
{
  // Each level adds "T_I", and each level's list is closed by one 'E' after the innermost "i".
  std::string mangled = before;
  for (int i = 0; i < levels; i++)
    mangled += "T_I";
  mangled += "i" + std::string (levels, 'E') + after;
  return mangled;
}

TEST (DemangleLimits, NestedConversionArgumentsAreReadOnce)
{
  std::string ints = "int";
  for (int i = 0; i < 40; i++)
    ints += ", int";
  // Forty nested levels inside the conversion operator of A; the trailing "IiE" is the operator's
  // own template list, and "Ev" closes the name and gives no parameters.
  std::string mangled = nested_conversion ("_ZN1AcvT_I", 40, "EIiEEv");
  EXPECT_EQ (demangled (D, mangled.c_str ()),
             "A::operator int<" + ints + "><int>()");
  // Outside any template the parameter has nothing to stand for.
  std::string bare = nested_conversion ("_ZcvT_I", 40, "E");
  // Without an enclosing template, both the text entry point and the constructor query reject the
  // name.
  EXPECT_EQ (demangled (D, bare.c_str ()), "<null>");
  EXPECT_EQ (demangle_ctor_kind (bare.c_str ()), 0);
  // The longest such name the size limit lets through.
  std::string longest = nested_conversion ("_ZN1AcvT_I", 251, "EIiEEv");
  ASSERT_LE (longest.size (), 1024u);
  EXPECT_NE (demangled (D, longest.c_str ()), "<null>");
}

TEST (DemangleEntryPoints, ConstructorAndDestructorKinds)
{
  // The constructor's digit comes back as its kind: C2 gives 2.
  EXPECT_EQ (demangle_ctor_kind ("_ZN1AC2Ev"), 2);
  EXPECT_EQ (demangle_dtor_kind ("_ZN1AC2Ev"), 0);
  // D0 gives 1, while D5 on the allocator gives 5.
  EXPECT_EQ (demangle_dtor_kind ("_ZN1AD0Ev"), 1);
  EXPECT_EQ (demangle_ctor_kind ("_Z1fv"), 0);
  EXPECT_EQ (demangle_dtor_kind ("_Z1fv"), 0);
  EXPECT_EQ (demangle_ctor_kind ("_ZN1AIiEC1Ev"), 1);
  EXPECT_EQ (demangle_dtor_kind ("_ZNSaIcED5Ev"), 5);
  int ctor = -1, dtor = -1;
  // Returns 0 for a name that is neither a constructor nor a destructor, and sets both outputs to
  // 0.
  EXPECT_EQ (demangle_ctor_dtor_kind ("_ZN1A1fEv", &ctor, &dtor), 0);
  EXPECT_EQ (ctor, 0);
  EXPECT_EQ (dtor, 0);
  // No size limit applies: a long class name takes its arrays from the heap.
  std::string name = long_name (5000);
  // 5004 name characters plus the prefix, far beyond 1024, yet the kind is still found.
  std::string mangled = "_ZN" + name + "C1Ev";
  EXPECT_EQ (demangle_ctor_kind (mangled.c_str ()), 1);
}

TEST (DemangleEntryPoints, JavaEntries)
{
  // The Java entry prints '.' between scopes and frees nothing; the caller owns the heap text.
  char *text = demangle_java_to_text ("_ZN4java4lang6String6lengthEv");
  ASSERT_NE (text, nullptr);
  EXPECT_STREQ (text, "java.lang.String.length()");
  free (text);
  pieces p;
  EXPECT_EQ (demangle_java_to_sink ("_ZN1A1fEv", record_piece, &p), 1);
  // Checks only the last piece, which holds the whole short text.
  EXPECT_EQ (p.texts.back (), "A.f()");
}

TEST (DemangleEntryPoints, UnresolvedNameIsRetriedWithTheOlderReading)
{
  // The newer reading takes "1A" as a qualifier level and fails; the
  // older one reads it as the type before the name.
  EXPECT_EQ (demangled (D, "_Z1fIiEvDTsr1A1xIiEE"),
             "void f<int>(decltype (A::x<int>))");
}

// Capacity grows to a power of two covering the text and its NUL: 3 + 1 = 4, then 8 + 1 = 9 rounds
// up to 16.
TEST (DemangleEntryPoints, GrowableTextDoublesAndFailsCleanly)
{
  // Starts empty with no buffer, so the first append allocates.
  demangle_growable_text g = { nullptr, 0, 0, 0 };
  demangle_append_growable ("abc", 3, &g);
  EXPECT_EQ (g.capacity, 4u);
  EXPECT_STREQ (g.buffer, "abc");
  demangle_append_growable ("defgh", 5, &g);
  EXPECT_EQ (g.capacity, 16u);
  EXPECT_STREQ (g.buffer, "abcdefgh");
  free (g.buffer);
}

TEST (DemangleEntryPoints, TreeToBufferStartsFromTheEstimate)
{
  parse_fixture f ("_ZN1A1fEv", P);
  demangle_node *tree = demangle_parse_top (&f.st, 1);
  ASSERT_NE (tree, nullptr);
  size_t size = 0;
  // Prints into a buffer started from the estimate of 20 rather than from the text's length.
  char *text = demangle_emit_tree_to_buffer (P, tree, 20, &size);
  ASSERT_NE (text, nullptr);
  EXPECT_STREQ (text, "A::f()");
  // Size reports 32, not the 7 bytes that "A::f()" needs with its terminator.
  EXPECT_EQ (size, 32u);
  free (text);
}

TEST (DemangleReaders, Numbers)
{
  struct case_row
  {
    const char *text;
    int value;
    int consumed;
  };
  // "2147483648" stops after nine digits and gives -1, since the tenth digit would overflow an
  // int; "n5" is negative five; "x" reads nothing and gives 0.
  const case_row cases[] = {
    { "2147483647", 2147483647, 10 },
    { "2147483648", -1, 9 },
    { "n5", -5, 2 },
    { "x", 0, 0 },
  };
  for (const case_row &c : cases)
    {
      parse_fixture f (c.text);
      EXPECT_EQ (demangle_read_number (&f.st), c.value) << c.text;
      // Checks how far the cursor moved, since a caller goes on parsing from there.
      EXPECT_EQ (f.st.cursor - f.text.c_str (), c.consumed) << c.text;
    }
}

TEST (DemangleReaders, DiscriminatorsAndCallOffsets)
{
  // Each call gets a fresh fixture, so no cursor position carries over from one case to the next.
  auto read = [] (const char *text, int (*reader) (demangle_parse_state *)) {
    parse_fixture f (text);
    return reader (&f.st);
  };
  auto discriminator = [] (demangle_parse_state *st) {
    return demangle_read_short_number (st);
  };
  auto offset = [] (demangle_parse_state *st) {
    return demangle_read_call_offset (st, 0);
  };
  // A one-digit discriminator needs no closing '_', with either one or two leading underscores;
  // after "__", a multi-digit one must end with '_'.
  EXPECT_EQ (read ("_3", discriminator), 1);
  EXPECT_EQ (read ("__3", discriminator), 1);
  EXPECT_EQ (read ("__12_", discriminator), 1);
  EXPECT_EQ (read ("__12", discriminator), 0);
  // Call offsets: 'h' takes one number, "v" takes two, and each must end in '_'; empty input
  // fails.
  EXPECT_EQ (read ("h12_", offset), 1);
  EXPECT_EQ (read ("vn8_16_", offset), 1);
  EXPECT_EQ (read ("h12", offset), 0);
  EXPECT_EQ (read ("", offset), 0);
}

TEST (DemangleBuilders, OperandRulesAndCapacity)
{
  parse_fixture f ("ab");
  demangle_parse_state &st = f.st;
  demangle_node *nodes = f.nodes.data ();
  // A pointer node needs an operand, so building one without any yields null.
  EXPECT_EQ (demangle_new_node (&st, kind_pointer, nullptr, nullptr), nullptr);
  // Restrict may be built with no operands; this takes the first of the 4 nodes.
  EXPECT_NE (demangle_new_node (&st, kind_restrict, nullptr, nullptr), nullptr);
  // Names are filled with demangle_fill_name, not built here.
  EXPECT_EQ (demangle_new_node (&st, kind_name, nullptr, nullptr), nullptr);
  // An input of length 2 allows exactly 4 nodes and 2 candidates.
  for (int i = 1; i < 4; i++)
    EXPECT_NE (demangle_take_node (&st), nullptr);
  EXPECT_EQ (demangle_take_node (&st), nullptr);
  // Two substitutions fit for a length of 2; the third is refused with 0.
  EXPECT_EQ (demangle_add_substitution (&st, &nodes[0]), 1);
  EXPECT_EQ (demangle_add_substitution (&st, &nodes[1]), 1);
  EXPECT_EQ (demangle_add_substitution (&st, &nodes[2]), 0);
  // Each filler rejects bad input with 0: a null node, constructor kind 6, or vendor operator
  // arity -1.
  EXPECT_EQ (demangle_fill_name (nullptr, "a", 1), 0);
  EXPECT_EQ (demangle_fill_ctor (&nodes[0], 6, &nodes[1]), 0);
  EXPECT_EQ (demangle_fill_vendor_operator (&nodes[0], -1, &nodes[1]), 0);
}

TEST (DemangleBuilders, CountingPassCountsASharedNodeAtMostTwice)
{
  // _Z1fI1AIiEES1_S1_S1_: the template A<int> is shared by three
  // substitutions and the template argument list.
  parse_fixture f ("_Z1fI1AIiEEvS1_S1_S1_", P);
  demangle_node *tree = demangle_parse_top (&f.st, 1);
  ASSERT_NE (tree, nullptr);
  demangle_print_state ps{};
  int templates = 0, scopes = 0;
  // The counting pass walks the printed tree without printing.
  demangle_count_scopes (&ps, tree, &templates, &scopes);
  // f<...> and A<int>, the latter reached four times but counted twice.
  EXPECT_EQ (templates, 3);
  EXPECT_EQ (scopes, 0);
  // Depth returns to 0 after the pass, so the state can be used again.
  EXPECT_EQ (ps.depth, 0);
}

TEST (DemangleBuilders, PackSearchPassesASharedNodeOnce)
{
  // Each level holds the one below twice, so a search that followed every
  // path would take 2^200 steps; the last level also lies below itself.
  parse_fixture f (std::string (300, 'x'));
  demangle_parse_state &st = f.st;
  demangle_node *n = demangle_take_node (&st);
  ASSERT_EQ (demangle_fill_name (n, "a", 1), 1);
  for (int i = 0; i < 200; i++)
    n = demangle_new_node (&st, kind_qualified_name, n, n);
  ASSERT_NE (n, nullptr);
  demangle_node *loop = demangle_new_node (&st, kind_qualified_name, n, n);
  ASSERT_NE (loop, nullptr);
  // Points the node's right child back at itself, making a cycle.
  dm_right (loop) = loop;
  demangle_print_state ps{};
  EXPECT_EQ (demangle_find_pack (&ps, loop), nullptr);
  // A second search on the same state gives the same answer.
  EXPECT_EQ (demangle_find_pack (&ps, loop), nullptr);
  // No pack is found, the walk is not marked as failed, and depth returns to 0.
  EXPECT_EQ (ps.failed, 0);
  EXPECT_EQ (ps.depth, 0);
}

TEST (DemangleBuilders, ANodeInsideItselfPrintsOnceThenFails)
{
  parse_fixture f ("xx");
  demangle_parse_state &st = f.st;
  demangle_node *name = demangle_take_node (&st);
  ASSERT_EQ (demangle_fill_name (name, "a", 1), 1);
  demangle_node *scope = demangle_new_node (&st, kind_qualified_name, name,
                                            name);
  ASSERT_NE (scope, nullptr);
  // The left child points back at the node itself, so printing it would otherwise never end.
  dm_left (scope) = scope;
  pieces p;
  // Printing reports failure with 0 instead of recursing without end.
  EXPECT_EQ (demangle_emit_tree (0, scope, record_piece, &p), 0);
}

} // namespace
