#!/usr/bin/env python3
"""Generator of the option tables: reads options.def and writes the option
table, the enum descriptors, the prefix rules, the settings record with its
initial image, and the documentation-URL table (from the page list
option-urls.def) as one consistent set.

It checks the definitions first and fails the build, naming every problem,
when a count or a consistency rule does not hold: the rules are those the
decoder relies on, so that no command line can reach its assertions."""

import re
import sys

ROW_COUNT = 2162
DRIVER_ROWS = 246
JOINED_WITHOUT_EQUALS = 72
SEPARATE_ROWS = 85
ALIAS_ROWS = 297
ENUM_DESCRIPTORS = 67
ENUM_VALUES = 242
PREFIX_RULES = 18
JOINED_AND_SEPARATE_ROWS = 34
# Rows with each attribute, kind or message named by the table's lists.
ATTRIBUTE_ROWS = {'disabled': 1, 'no_driver_argument': 7, 'driver_rejects': 4,
                  'wide': 7, 'lower_case': 5, 'size_units': 6}
KIND_ROWS = {'clear_bits': 1, 'set_bits': 3, 'size': 6, 'enum': 70,
             'deferred': 21}
MISSING_MESSAGE_ROWS = 44
# The one row whose text ends in '=' and that takes no argument.
EQUALS_FLAG_ROW = '-frust-max-recursion-depth='

INDEX_NONE = ROW_COUNT
INDEX_IGNORED = ROW_COUNT + 2
INDEX_REMOVED = ROW_COUNT + 3

LANGUAGES = ['Ada', 'AdaSCIL', 'AdaWhy', 'C', 'C++', 'D', 'Fortran', 'Go',
             'LTO', 'WeldDump', 'Modula-2', 'ObjC', 'ObjC++', 'Rust']
CLASSES = {'params': 16, 'warnings': 17, 'optimizers': 18, 'driver': 19,
           'target': 20, 'common': 21, 'joined': 22, 'separate': 23,
           'undocumented': 24, 'not_recorded': 25}
ATTRIBUTES = {'disabled': 0, 'separate_alias': 3, 'negative_alias': 4,
              'no_driver_argument': 5, 'driver_rejects': 6,
              'no_negative': 7, 'empty_ok': 8, 'unsigned': 9, 'wide': 10,
              'lower_case': 11, 'size_units': 12}
KINDS = ['integer', 'equals', 'clear_bits', 'set_bits', 'size', 'string',
         'enum', 'deferred']
FIELD_TYPES = {'int': 'int', 'int64': 'int64_t', 'byte': 'unsigned char',
               'uint32': 'uint32_t', 'uint64': 'uint64_t',
               'text': 'const char *', 'ptr': 'void *', 'int3': 'int[3]'}

errors = []


def fail(message):
    errors.append(message)


class Row:
    def __init__(self, text, pairs, line):
        self.text = text
        self.line = line
        self.langs = []
        self.classes = []
        self.arg = []
        self.attrs = []
        self.extra_separate = 0
        self.alias = None
        self.alias_pos = None
        self.alias_neg = None
        self.var = None
        self.kind = None
        self.value = 0
        self.init = None
        self.enum = None
        self.range = None
        self.ring = None
        self.missing = None
        self.warn = None
        self.help = None
        for key, val in pairs:
            if key == 'lang':
                self.langs = val.split(',')
            elif key == 'class':
                self.classes = val.split(',')
            elif key == 'arg':
                self.arg = val.split(',')
            elif key == 'attr':
                for a in val.split(','):
                    if a.startswith('extra_separate='):
                        self.extra_separate = int(a.split('=')[1])
                    else:
                        self.attrs.append(a)
            elif key in ('alias', 'alias_pos', 'alias_neg', 'var', 'kind',
                         'missing', 'warn', 'help', 'ring', 'init'):
                setattr(self, key, val)
            elif key == 'value':
                self.value = int(val)
            elif key == 'enum':
                self.enum = int(val)
            elif key == 'range':
                lo, hi = val.split(',')
                self.range = (int(lo), int(hi))
            else:
                fail('line %d: unknown key %s' % (line, key))
        for lang in self.langs:
            if lang not in LANGUAGES:
                fail('line %d: unknown language %s' % (line, lang))
        for c in self.classes:
            if c not in CLASSES or c in ('joined', 'separate'):
                fail('line %d: unknown class %s' % (line, c))
        for a in self.attrs:
            if a not in ATTRIBUTES:
                fail('line %d: unknown attribute %s' % (line, a))
        for a in self.arg:
            if a not in ('joined', 'separate'):
                fail('line %d: unknown argument shape %s' % (line, a))
        if self.kind is not None and self.kind not in KINDS:
            fail('line %d: unknown kind %s' % (line, self.kind))
        if (self.var is None) != (self.kind is None):
            fail('line %d: %s needs both var= and kind=' % (line, text))

    def has(self, attr):
        return attr in self.attrs

    @property
    def joined(self):
        return 'joined' in self.arg

    @property
    def separate(self):
        return 'separate' in self.arg

    @property
    def flags(self):
        bits = 0
        for lang in self.langs:
            bits |= 1 << LANGUAGES.index(lang)
        for c in self.classes:
            bits |= 1 << CLASSES[c]
        for a in self.arg:
            bits |= 1 << CLASSES[a]
        return bits

    @property
    def attributes(self):
        bits = self.extra_separate << 1
        for a in self.attrs:
            bits |= 1 << ATTRIBUTES[a]
        return bits


def pairs_of(words):
    result = []
    for w in words:
        if '=' in w:
            k, v = w.split('=', 1)
            result.append((k, v))
        else:
            result.append((w, None))
    return result


WORD = re.compile(r'(?:[^\s"]+|"(?:[^"\\]|\\.)*")+')
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def split_words(line):
    """Blank-separated words; double-quoted parts may hold blanks, and a
    backslash in them quotes the next character."""
    words = []
    for m in WORD.finditer(line):
        word = QUOTED.sub(lambda q: re.sub(r'\\(.)', r'\1', q.group(1)),
                          m.group(0))
        words.append(word)
    rest = WORD.sub('', line).strip()
    if rest:
        raise ValueError('unbalanced quotes')
    return words


def records(path, where='line %d'):
    """The line number and words of every record of a definitions file."""
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            try:
                yield number, split_words(line)
            except ValueError as e:
                fail('%s: %s' % (where % number, e))


def read_definitions(path):
    rows, enums, values, prefixes, fields = [], {}, {}, [], []
    for number, words in records(path):
        head = words[0]
        if head == 'option':
            rows.append(Row(words[1], pairs_of(words[2:]), number))
        elif head == 'enum':
            enums[int(words[1])] = dict(pairs_of(words[2:]))
            values.setdefault(int(words[1]), [])
        elif head == 'value':
            extra = dict(pairs_of(words[4:]))
            values.setdefault(int(words[1]), []).append(
                (words[2], int(words[3]), int(extra.get('set', 0))))
        elif head == 'prefix':
            p = dict(pairs_of(words[2:]))
            prefixes.append((words[1], p.get('next'), p['replacement'],
                             'more' in p, 'negated' in p))
        elif head == 'field':
            fields.append((words[1], words[2], words[3]))
        else:
            fail('line %d: unknown record %s' % (number, head))
    return rows, enums, values, prefixes, fields


def read_urls(path, index):
    """The documentation pages of options.def's rows, by option text."""
    urls = {}
    for number, words in records(path, path + ' line %d'):
        if words[0] != 'url' or len(words) < 3:
            fail('%s line %d: expected url OPTION SUFFIX...' % (path, number))
            continue
        text = words[1]
        default, variants = None, {}
        for w in words[2:]:
            if w.startswith(('d=', 'f=')):
                variants[w[0]] = w[2:]
            elif default is None:
                default = w
            else:
                fail('%s line %d: two default pages' % (path, number))
        if text not in index:
            fail('%s line %d: %s is no row' % (path, number, text))
        elif text in urls:
            fail('%s line %d: %s listed twice' % (path, number, text))
        elif len(variants) > 1:
            fail('%s line %d: %s has both a D and a Fortran page'
                 % (path, number, text))
        else:
            urls[text] = (default, variants.get('d'), variants.get('f'))
    return urls


def key(text):
    return text.encode('utf-8')


def check_counts(rows, index, enums, values, prefixes):
    texts = [r.text for r in rows]
    if len(rows) != ROW_COUNT:
        fail('%d option rows, expected %d' % (len(rows), ROW_COUNT))
    for a, b in zip(texts, texts[1:]):
        if key(a) >= key(b):
            fail('rows out of byte order or repeated: %s, %s' % (a, b))
    driver = sum(1 for r in rows if 'driver' in r.classes)
    if driver != DRIVER_ROWS:
        fail('%d driver rows, expected %d' % (driver, DRIVER_ROWS))
    for r in rows:
        ends = r.text.endswith('=')
        if ends and r.text != EQUALS_FLAG_ROW and not r.joined:
            fail('%s ends in "=" but takes no joined argument' % r.text)
    if index.get(EQUALS_FLAG_ROW) is not None and rows[index[EQUALS_FLAG_ROW]].arg:
        fail('%s must be a plain flag' % EQUALS_FLAG_ROW)
    other_joined = sum(1 for r in rows if r.joined and not r.text.endswith('='))
    if other_joined != JOINED_WITHOUT_EQUALS:
        fail('%d joined rows without "=", expected %d'
             % (other_joined, JOINED_WITHOUT_EQUALS))
    separate = sum(1 for r in rows if r.separate)
    if separate != SEPARATE_ROWS:
        fail('%d separate rows, expected %d' % (separate, SEPARATE_ROWS))
    both = sum(1 for r in rows if r.joined and r.separate)
    if both != JOINED_AND_SEPARATE_ROWS:
        fail('%d rows take a joined or a separate argument, expected %d'
             % (both, JOINED_AND_SEPARATE_ROWS))
    for attr, expected in ATTRIBUTE_ROWS.items():
        n = sum(1 for r in rows if r.has(attr))
        if n != expected:
            fail('%d rows with %s, expected %d' % (n, attr, expected))
    for kind, expected in KIND_ROWS.items():
        n = sum(1 for r in rows if r.kind == kind)
        if n != expected:
            fail('%d rows of kind %s, expected %d' % (n, kind, expected))
    n = sum(1 for r in rows if r.missing is not None)
    if n != MISSING_MESSAGE_ROWS:
        fail('%d rows with a missing-argument message, expected %d'
             % (n, MISSING_MESSAGE_ROWS))
    aliases = sum(1 for r in rows if r.alias is not None)
    if aliases != ALIAS_ROWS:
        fail('%d aliases, expected %d' % (aliases, ALIAS_ROWS))
    if sorted(enums) != list(range(ENUM_DESCRIPTORS)):
        fail('enum descriptors must be numbered 0 to %d'
             % (ENUM_DESCRIPTORS - 1))
    count = sum(len(v) for v in values.values())
    if count != ENUM_VALUES:
        fail('%d enum values, expected %d' % (count, ENUM_VALUES))
    if len(prefixes) != PREFIX_RULES:
        fail('%d prefix rules, expected %d' % (len(prefixes), PREFIX_RULES))


def target_of(row, index):
    if row.alias in ('ignored', 'removed'):
        return None
    return index.get(row.alias)


def check_aliases(rows, index):
    for r in rows:
        if r.alias is None:
            if r.alias_pos is not None or r.alias_neg is not None:
                fail('%s has alias arguments but no alias' % r.text)
            continue
        if r.alias in ('ignored', 'removed'):
            if r.alias_pos is not None or r.alias_neg is not None:
                fail('%s is %s and must carry no alias argument'
                     % (r.text, r.alias))
            continue
        if r.alias not in index:
            fail('%s is an alias of %s, which is no row' % (r.text, r.alias))
            continue
        t = rows[index[r.alias]]
        if t.alias is not None and not t.has('separate_alias'):
            fail('%s targets the alias %s' % (r.text, t.text))
        takes_own = r.joined or r.separate
        if r.alias_neg is not None:
            if r.alias_pos is None or takes_own or r.has('negative_alias'):
                fail('%s: a negative alias argument needs a positive one '
                     'and no argument of the row' % r.text)
        elif r.alias_pos is not None:
            if takes_own or r.has('negative_alias'):
                fail('%s: an alias argument excludes an argument of the row'
                     % r.text)
            if not r.has('no_negative'):
                fail('%s has only a positive alias argument and must carry '
                     'no_negative' % r.text)
        # Can the value that reaches the target be 0?
        if r.alias_neg is None:
            zero = (not r.has('no_negative')) or r.has('negative_alias')
            if zero and t.has('no_negative'):
                fail('%s can pass a "no-" form to %s, which has none; give '
                     'it no_negative' % (r.text, t.text))
        rcount = r.extra_separate + 1 if r.separate else 0
        if rcount > 1 or t.extra_separate:
            tcount = t.extra_separate + 1 if t.separate else 0
            if tcount != rcount:
                fail('%s and %s take different numbers of words'
                     % (r.text, t.text))
        has_arg_always = r.alias_pos is not None
        if t.joined or t.separate:
            if not has_arg_always and not takes_own and not t.has('empty_ok'):
                fail('%s gives %s no argument' % (r.text, t.text))
        else:
            if has_arg_always or takes_own:
                fail('%s hands an argument to %s, which takes none'
                     % (r.text, t.text))
        if t.warn is not None and r.warn is not None:
            fail('%s and its target %s both carry a warning'
                 % (r.text, t.text))


def check_rows(rows, index, enums, values):
    enum_users = {}
    for i, r in enumerate(rows):
        if len(r.text) - 1 > 255:
            fail('%s is too long' % r.text)
        if r.range is not None and not (r.has('unsigned') or r.has('wide')):
            if r.alias is None:
                fail('%s has a range but no integer argument' % r.text)
        if r.has('size_units') and not r.has('wide'):
            fail('%s has size units without wide' % r.text)
        if r.kind == 'enum':
            if r.enum is None or r.enum not in enums:
                fail('%s is an enum option without a descriptor' % r.text)
            else:
                enum_users.setdefault(r.enum, []).append(r)
                mode = r.value
                sets = [v[2] for v in values.get(r.enum, [])]
                if mode == 0:
                    can_be_negated = not r.has('no_negative')
                    if can_be_negated and r.alias is None:
                        fail('%s is a plain enum option and must carry '
                             'no_negative' % r.text)
                elif mode == 1:
                    if any(s == 0 for s in sets):
                        fail('%s: every value of a set-number enum set needs '
                             'a set' % r.text)
                elif mode == 2:
                    if any(s != 0 for s in sets):
                        fail('%s: a mask enum set takes no set numbers'
                             % r.text)
                else:
                    fail('%s: enum-set mode %d' % (r.text, mode))
        elif r.enum is not None:
            fail('%s names an enum but is not of the enum kind' % r.text)
        if (r.has('unsigned') or r.has('wide')) and r.kind not in (None, 'integer', 'size'):
            fail('%s has an integer argument but kind %s' % (r.text, r.kind))
        if r.ring is not None and r.ring != 'self' and r.ring not in index:
            fail('%s: ring member %s is no row' % (r.text, r.ring))
    # Aliases into plain enum options must hand over a positive value.
    for r in rows:
        t = target_of(r, index)
        if t is None:
            continue
        tr = rows[t]
        if tr.kind == 'enum' and tr.value == 0 and r.alias_neg is None:
            if not r.has('no_negative'):
                fail('%s can pass a "no-" form to the enum option %s'
                     % (r.text, tr.text))
    for n, vals in values.items():
        texts = [v[0] for v in vals]
        if texts != sorted(texts, key=key) or len(set(texts)) != len(texts):
            fail('values of enum %d are not in byte order' % n)
        if n not in enum_users:
            fail('enum %d has no option' % n)
    for r in rows:
        if r.help is None and 'undocumented' not in r.classes:
            fail('%s is documented but has no help text' % r.text)
    p = index.get('-gno-')
    if p is None:
        fail('the placeholder row -gno- is missing')
    else:
        g = rows[p]
        if (not g.joined or 'undocumented' not in g.classes or g.langs
                or set(g.classes) & {'driver', 'target', 'common'}):
            fail('-gno- must be joined, undocumented and of no language, '
                 'driver, target or common class')
    for i, r in enumerate(rows):
        if r.text != '-gno-' and r.joined and 'undocumented' in r.classes \
                and not r.langs \
                and not set(r.classes) & {'driver', 'target', 'common'}:
            fail('%s looks like the placeholder row' % r.text)


def ring_indices(rows, index):
    ring = []
    for i, r in enumerate(rows):
        if r.ring is None:
            ring.append(-1)
        elif r.ring == 'self':
            ring.append(i)
        else:
            ring.append(index.get(r.ring, -1))
    return ring


def check_rings(rows, ring):
    # A row that can cancel an earlier one has its ring walked until it comes
    # back: it must lie on a cycle.
    for k, r in enumerate(rows):
        if ring[k] == -1:
            continue
        own = ring[k] == k
        if r.joined and not (r.has('no_negative') and own):
            continue
        x, steps = ring[k], 0
        while x != k and x != -1 and steps <= len(rows):
            x, steps = ring[x], steps + 1
        if x != k:
            fail('%s: its negation ring does not come back to it' % r.text)


def back_chains(rows):
    # A prefix sorts before the texts it begins, so the nearest earlier
    # joined prefix is the longest one.
    joined = {r.text: i for i, r in enumerate(rows) if r.joined}
    chain = []
    for r in rows:
        c = INDEX_NONE
        for k in range(len(r.text) - 1, 0, -1):
            if r.text[:k] in joined:
                c = joined[r.text[:k]]
                break
        chain.append(c)
    return chain


def c_string(text):
    if text is None:
        return 'nullptr'
    out = []
    for ch in text.encode('utf-8'):
        c = chr(ch)
        if c in '"\\':
            out.append('\\' + c)
        elif 32 <= ch < 127:
            out.append(c)
        else:
            out.append('\\%03o' % ch)
    return '"' + ''.join(out) + '"'


def mangle(text):
    out = []
    for ch in text[1:]:
        if ch.isalnum():
            out.append(ch)
        elif ch == '+':
            out.append('x')
        else:
            out.append('_')
    return 'OPT_' + ''.join(out)


def build_fields(rows, fields):
    """Settings fields in declaration order with their C types and initial
    values; option fields follow the fields that no row names."""
    order, types, inits = [], {}, {}
    for name, ftype, init in fields:
        if ftype not in FIELD_TYPES:
            fail('field %s: unknown type %s' % (name, ftype))
            continue
        order.append(name)
        types[name] = FIELD_TYPES[ftype]
        inits[name] = init
    for r in rows:
        if r.var is None:
            continue
        if r.kind == 'string':
            ctype = 'const char *'
        elif r.kind == 'deferred':
            ctype = 'struct deferred_option_list *'
        elif r.kind in ('integer', 'size') and r.has('wide'):
            ctype = 'int64_t'
        else:
            ctype = 'int'
        init = r.init if r.init is not None else '0'
        if r.var in types:
            if types[r.var] != ctype:
                fail('%s: field %s is %s elsewhere' % (r.text, r.var, types[r.var]))
            if r.init is not None and inits[r.var] != init:
                if r.var in [f[0] for f in fields] or inits[r.var] != '0':
                    fail('%s: field %s starts as %s elsewhere'
                         % (r.text, r.var, inits[r.var]))
                inits[r.var] = init
            continue
        order.append(r.var)
        types[r.var] = ctype
        inits[r.var] = init
    return order, types, inits


def init_text(ctype, init):
    if ctype.endswith('[3]'):
        return '{ %s, %s, %s }' % (init, init, init)
    if ctype in ('const char *', 'void *') or ctype.endswith('*'):
        return 'nullptr'
    if init == 'max64':
        return 'INT64_MAX'
    return str(int(init))


def write_header(path, rows, order, types):
    mangled = {}
    for i, r in enumerate(rows):
        m = mangle(r.text)
        while m in mangled:
            m += '_'
        mangled[m] = i
    with open(path, 'w', encoding='utf-8') as f:
        f.write('/* Generated by gen-options.py from options.def; do not edit.  */\n')
        f.write('#ifndef TAV_OPTIONS_OPTIONS_GENERATED_H\n#define TAV_OPTIONS_OPTIONS_GENERATED_H\n\n')
        f.write('#include <cstdint>\n\n')
        f.write('struct deferred_option_list;\n\n')
        f.write('/* Option indices by name.  */\nenum option_code : unsigned\n{\n')
        for m, i in mangled.items():
            f.write('  %s = %d, /* %s */\n' % (m, i, rows[i].text.replace('*/', '* /')))
        f.write('};\n\n')
        f.write('/* Every option variable and the other settings of a run.  */\n')
        f.write('struct option_settings\n{\n')
        for name in order:
            ctype = types[name]
            if ctype.endswith('[3]'):
                f.write('  %s %s[3];\n' % (ctype[:-3], name))
                continue
            sep = '' if ctype.endswith('*') else ' '
            f.write('  %s%s%s;\n' % (ctype, sep, name))
        f.write('};\n\n#endif\n')
    return mangled


class StringTable:
    """The one array of every text the tables name, each ended by a NUL; a
    table holds a text's offset here, 0 standing for no text.  Equal texts
    share one copy."""

    def __init__(self):
        self.size = 1
        self.texts = []
        self.offsets = {}

    def add(self, text):
        if text is None:
            return 0
        offset = self.offsets.get(text)
        if offset is None:
            offset = self.size
            self.size += len(text.encode('utf-8')) + 1
            self.texts.append(text)
            self.offsets[text] = offset
        return offset

    def c_lines(self):
        """The array's initialiser: one literal a text, each ended by an
        explicit NUL (c_string writes three-digit octal escapes, so none
        runs into the next character)."""
        return ['  "\\000"'] + ['  %s\\000"' % c_string(t)[:-1]
                                for t in self.texts]


def write_table(path, rows, index, ring, chain, enums, values, prefixes,
                order, types, inits):
    # Option texts come first and in row order, so that the lookups' binary
    # search reads one compact stretch of the array; help and the rest
    # follow.
    strings = StringTable()
    for r in rows:
        strings.add(r.text)
    # Then the texts that decoding and applying options read (messages and
    # alias arguments); the help texts, read only by the help output, come
    # after all of these, so a run's reads stay in one stretch.
    for r in rows:
        for text in (r.missing, r.warn, r.alias_pos, r.alias_neg):
            strings.add(text)
    out = []
    w = out.append
    w('/* Generated by gen-options.py from options.def; do not edit.  */')
    w('#include "options/options.h"\n')
    w('#include <cstddef>\n')
    w('const uint32_t option_language_offsets[] = {')
    for lang in LANGUAGES:
        w('  %d, /* %s */' % (strings.add(lang), comment_text(lang)))
    w('};\n')
    w('const unsigned option_language_count = %d;' % len(LANGUAGES))
    w('const unsigned option_row_count = %d;\n' % len(rows))
    w('const option_settings option_settings_image = {')
    for name in order:
        w('  .%s = %s,' % (name, init_text(types[name], inits[name])))
    w('};\n')
    w('const option_enum_value option_enum_values[] = {')
    first_value = {}
    position = 0
    for n in sorted(enums):
        first_value[n] = position
        for text, value, s in values.get(n, []):
            w('  { %d, %d, %d }, /* %s */'
              % (strings.add(text), value, s << 2, comment_text(text)))
            position += 1
        w('  { 0, 0, 0 },')
        position += 1
    w('};\n')
    w('const option_enum_descriptor option_enum_descriptors[] = {')
    for n in sorted(enums):
        e = enums[n]
        w('  { %d, %d, %d, 4 },'
          % (strings.add(e.get('header')), strings.add(e.get('unknown')),
             first_value[n]))
    w('};')
    w('const unsigned option_enum_descriptor_count = %d;\n' % len(enums))
    w('const option_prefix_rule option_prefix_rules[] = {')
    for p in prefixes:
        w('  { %d, %d, %d, %d, %d }, /* %s */'
          % (strings.add(p[0]), strings.add(p[1]), strings.add(p[2]), p[3],
             p[4], comment_text(p[0])))
    w('};')
    w('const unsigned option_prefix_rule_count = %d;\n' % len(prefixes))
    w('const option_descriptor option_table[] = {')
    for i, r in enumerate(rows):
        if r.alias is None:
            alias = INDEX_NONE
        elif r.alias == 'ignored':
            alias = INDEX_IGNORED
        elif r.alias == 'removed':
            alias = INDEX_REMOVED
        else:
            alias = index.get(r.alias, INDEX_NONE)
        offset = ('offsetof (option_settings, %s)' % r.var) if r.var else '0xffff'
        lo, hi = r.range if r.range else (-1, -1)
        w('  { %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, 0x%x, 0x%x, %s, %d, %d, '
          '%dLL, %d, %d }, /* %s */'
          % (strings.add(r.text), strings.add(r.help),
             strings.add(r.missing), strings.add(r.warn),
             strings.add(r.alias_pos), strings.add(r.alias_neg),
             alias, chain[i], len(r.text) - 1, ring[i], r.flags,
             r.attributes, offset, r.enum or 0, KINDS.index(r.kind) if r.kind else 0,
             r.value, lo, hi, comment_text(r.text)))
    w('};\n')
    w('static_assert (sizeof (option_settings) < 0xffff,')
    w('               "settings offsets must fit the 16-bit column");\n')
    # The documentation table is read only for reports with links, so it
    # follows the string table: the option table and the option texts at
    # the start of the strings, which every run reads, then lie side by
    # side and take fewer pages between them.
    url_rows = ['  { %d, %d, %d },' % (strings.add(r.url), strings.add(r.url_d),
                                       strings.add(r.url_f)) for r in rows]
    w('const char option_strings[] =')
    w('\n'.join(strings.c_lines()) + ';\n')
    w('const option_url_entry option_url_table[] = {')
    out.extend(url_rows)
    w('};')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


def comment_text(text):
    """TEXT fit to stand inside a C comment."""
    return c_string(text)[1:-1].replace('*/', '* /')


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write('usage: gen-options.py DEFINITIONS HEADER SOURCE '
                         '[URLS]\n')
        return 2
    rows, enums, values, prefixes, fields = read_definitions(argv[1])
    index = {r.text: i for i, r in enumerate(rows)}
    # Documentation pages come from their own list.
    urls = read_urls(argv[4], index) if len(argv) == 5 else {}
    for r in rows:
        r.url, r.url_d, r.url_f = urls.get(r.text, (None, None, None))
    check_counts(rows, index, enums, values, prefixes)
    check_aliases(rows, index)
    check_rows(rows, index, enums, values)
    ring = ring_indices(rows, index)
    check_rings(rows, ring)
    order, types, inits = build_fields(rows, fields)
    if errors:
        for e in errors:
            sys.stderr.write('%s: %s\n' % (argv[1], e))
        return 1
    chain = back_chains(rows)
    write_header(argv[2], rows, order, types)
    write_table(argv[3], rows, index, ring, chain, enums, values, prefixes,
                order, types, inits)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
