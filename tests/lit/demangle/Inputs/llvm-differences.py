"""Designed differences between demangle-host and llvm-cxxfilt-14.

Each rule names one way in which the two demanglers print the same name
differently, says why ours prints it as it does, and rewrites both texts
(or only the oracle's) into a common form.  explain() applies the rules in
order and gives the names of those that were needed, or None when the two
texts still differ.
"""
import difflib
import re


def replace_all(old, new):
    def rewrite(text):
        while old in text:
            text = text.replace(old, new)
        return text
    return rewrite


def regex(pattern, replacement):
    compiled = re.compile(pattern)
    return lambda text: compiled.sub(replacement, text)


def strip_member_address_parameters(text):
    """&(A::f(int)) -> &A::f: the oracle keeps the parameter list of the
    address of a member function."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("&(", i):
            depth = 0
            j = i + 1
            last_group = None
            while j < len(text):
                c = text[j]
                if c in "(<":
                    if c == "(" and depth == 1:
                        last_group = j
                    depth += 1
                elif c in ")>":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            if j < len(text) and last_group is not None:
                out.append("&" + text[i + 2:last_group])
                i = j + 1
                continue
        out.append(text[i])
        i += 1
    return "".join(out)


def has_expression(mangled):
    return any(code in mangled for code in ("X", "DT", "Dt", "L"))


def drop_parentheses_and_blanks(text):
    return text.replace("(", "").replace(")", "").replace(" ", "")


def always(mangled):
    return True


# (name, why, applies to the mangled name, rewrite of ours, rewrite of theirs)
RULES = [
    ("template-closing-blank",
     "a template argument list whose last element is an empty pack ends "
     "without a blank before its '>' (the withdrawn separator leaves a "
     "blank as the last character), so ours can print '>>' where the "
     "oracle prints '> >'",
     always, replace_all("> >", ">>"), replace_all("> >", ">>")),
    ("lambda-form",
     "lambdas print as {lambda(parameters)#N} with the discriminator plus "
     "one; the oracle prints 'lambda'(parameters) or 'lambdaN'",
     always, regex(r"\{lambda(.*?)\)#\d+\}", r"'lambda'\1)"),
     regex(r"'lambda\d*'", "'lambda'")),
    ("unnamed-type-form",
     "unnamed types print as {unnamed type#N}; the oracle prints 'unnamed' "
     "or 'unnamedN'",
     always, regex(r"\{unnamed type#\d+\}", "'unnamed'"),
     regex(r"'unnamed\d*'", "'unnamed'")),
    ("operator-template-blank",
     "a template named by an operator that ends in '<' gets a blank before "
     "its argument list (operator<< <T>), so the '<'s do not run together",
     always, regex(r"operator(<<?) <", r"operator\1<"), lambda t: t),
    ("nullptr-type",
     "the type of nullptr (Dn) prints as decltype(nullptr), the oracle's "
     "std::nullptr_t is a library alias",
     always, replace_all("decltype(nullptr)", "std::nullptr_t"), lambda t: t),
    ("decltype-blank",
     "decltype of an expression prints as 'decltype (' with a blank",
     always, replace_all("decltype (", "decltype("), lambda t: t),
    ("member-function-address",
     "the address of a member function prints without the function's "
     "parameter list (&A::f); the oracle prints &(A::f(int))",
     has_expression, lambda t: t, strip_member_address_parameters),
    ("repeated-qualifier",
     "a qualifier that a template argument already carries is written "
     "once; the oracle repeats it (T const& with T = X const gives "
     "X const const&)",
     always, lambda t: t, replace_all("const const", "const")),
    ("default-argument-scope",
     "an entity local to a default argument is named after the argument "
     "({default arg#N}::); the oracle leaves that scope out",
     always, regex(r"\{default arg#\d+\}::", ""), lambda t: t),
    ("expression-parentheses",
     "expressions put every operand that is not a plain name in "
     "parentheses and join binary operators without blanks ((a)+(b)); "
     "the oracle parenthesizes and spaces differently",
     has_expression, drop_parentheses_and_blanks, drop_parentheses_and_blanks),
]


def only_insertions_in_theirs(ours, theirs):
    """True when theirs is ours with chunks inserted that each end in a
    blank (a return type in front of a function name)."""
    i = 0
    while True:
        while i < len(ours) and i < len(theirs) and ours[i] == theirs[i]:
            i += 1
        if i == len(ours) and i == len(theirs):
            return True
        probe = ours[i:i + 40]
        for j in range(i + 1, len(theirs) + 1):
            if theirs[j - 1] == " " and theirs.startswith(probe, j):
                theirs = theirs[:i] + theirs[j:]
                break
        else:
            return False


# Names where the oracle itself prints a wrong text, with the reason.
STALE_TEMPLATE_PARAMETER = (
    "the function's parameters are substitutions of T_ recorded inside the "
    "template arguments' local name; T_ printed in the function's own "
    "signature stands for the function's first template argument, while "
    "the oracle resolves it against the local name's inner template")

SYMBOLS = {name: STALE_TEMPLATE_PARAMETER for name in (
    "_ZSt13__adjust_heapIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEElS5_N9__gnu_cxx5__ops15_Iter_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEEvSC_T0_SM_T1_T2_",
    "_ZSt16__insertion_sortIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEEN9__gnu_cxx5__ops15_Iter_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEEvSC_SC_T0_",
    "_ZSt16__introsort_loopIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEElN9__gnu_cxx5__ops15_Iter_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEEvSC_SC_T0_T1_",
    "_ZSt21__unguarded_partitionIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEEN9__gnu_cxx5__ops15_Iter_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEESC_SC_SC_SC_T0_",
    "_ZSt22__move_median_to_firstIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEEN9__gnu_cxx5__ops15_Iter_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEEvSC_SC_SC_SC_T0_",
    "_ZSt25__unguarded_linear_insertIPN4llvm3cfg6UpdateIPNS0_10BasicBlockEEEN9__gnu_cxx5__ops14_Val_comp_iterIZNS1_15LegalizeUpdatesIS4_EEvNS0_8ArrayRefINS2_IT_EEEERNS0_15SmallVectorImplISD_EEbbEUlRKS5_SJ_E_EEEvSC_T0_",
)}


def explain(mangled, ours, theirs):
    if mangled in SYMBOLS:
        return ["oracle-stale-parameter"]
    if theirs == mangled and ours != mangled and "cv" in mangled:
        # The oracle gives up on conversion operators to template types.
        return ["oracle-fails-conversion"]
    used = []
    for name, _why, applies, rewrite_ours, rewrite_theirs in RULES:
        if not applies(mangled):
            continue
        a, b = rewrite_ours(ours), rewrite_theirs(theirs)
        if (a, b) != (ours, theirs):
            used.append(name)
        ours, theirs = a, b
        if ours == theirs:
            return used
    if ")::" in ours and only_insertions_in_theirs(ours, theirs):
        # The enclosing function of a local entity prints without its
        # return type; the oracle prints it.
        return used + ["local-name-return-type"]
    return None
