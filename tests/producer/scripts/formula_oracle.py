# An independent evaluator for the producer's integer formulas: it generates random well-formed
# formulas, evaluates them by precedence climbing with 64-bit wrap-around, and prints one
# "formula<US>result" (the unit separator) line each (result: a number or the error text).
import math
import random
import sys

MASK = (1 << 64) - 1
NAMES = {"A": 7, "Gain": -3, "x_1": 0x7FFFFFFFFFFFFFFF, "Base.Offset": -0x8000000000000000, "Z": 0}
LEVELS = [["<>", ">=", "<=", "&&", "||", "=", ">", "<"], ["+", "-"], ["*", "/", "%"], ["<<", ">>", "**", "^", "&", "|"]]


class Infinity(Exception):
    pass


def wrap(value):
    value &= MASK
    return value - (1 << 64) if value >> 63 else value


def power(base, exponent):
    try:
        result = float(base) ** float(exponent)
    except (OverflowError, ZeroDivisionError):
        return -(1 << 63)
    if math.isnan(result) or not (-9223372036854775808.0 <= result < 9223372036854775808.0):
        return -(1 << 63)
    return int(result)


def apply(op, left, right):
    if op in ("/", "%"):
        if right == 0:
            raise Infinity()
        quotient = abs(left) // abs(right)
        if (left < 0) != (right < 0):
            quotient = -quotient
        return wrap(quotient) if op == "/" else wrap(left - right * quotient)
    table = {
        "+": lambda: left + right, "-": lambda: left - right, "*": lambda: left * right,
        "<<": lambda: left << (right & 63), ">>": lambda: left >> (right & 63), "**": lambda: power(left, right),
        "^": lambda: left ^ right, "&": lambda: left & right, "|": lambda: left | right,
        "<>": lambda: int(left != right), ">=": lambda: int(left >= right), "<=": lambda: int(left <= right),
        "&&": lambda: int(left != 0 and right != 0), "||": lambda: int(left != 0 or right != 0),
        "=": lambda: int(left == right), ">": lambda: int(left > right), "<": lambda: int(left < right),
    }
    return wrap(table[op]())


# Expression trees: ("num", text, value) | ("name", text) | ("bin", op, l, r) | ("neg", e)
# | ("not", e) | ("sgn", e) | ("negf", e) | ("cond", c, a, b) | ("group", e)
def generate(rng, depth):
    if depth <= 0 or rng.random() < 0.25:
        pick = rng.random()
        if pick < 0.45:
            value = rng.choice([rng.randint(0, 9), rng.randint(0, 1000), rng.randint(0, (1 << 63) - 1), 99999999999999999999])
            return ("num", str(value), min(value, (1 << 63) - 1))
        if pick < 0.7:
            value = rng.randint(0, (1 << 64) - 1) if rng.random() < 0.5 else rng.randint(0, 255)
            return ("num", "0x%x" % value, min(value, (1 << 63) - 1))
        return ("name", rng.choice(list(NAMES)))
    pick = rng.random()
    if pick < 0.6:
        op = rng.choice(rng.choice(LEVELS))
        return ("bin", op, generate(rng, depth - 1), generate(rng, depth - 1))
    if pick < 0.68:
        return ("neg", generate(rng, depth - 1))
    if pick < 0.74:
        return ("not", generate(rng, depth - 1))
    if pick < 0.8:
        return (rng.choice(["sgn", "negf"]), generate(rng, depth - 1))
    if pick < 0.9:
        return ("cond", generate(rng, depth - 1), generate(rng, depth - 1), generate(rng, depth - 1))
    return ("group", generate(rng, depth - 1))


def level_of(op):
    for index, ops in enumerate(LEVELS):
        if op in ops:
            return index
    raise ValueError(op)


def text(node, rng):
    kind = node[0]
    if kind in ("num", "name"):
        return node[1]
    if kind == "bin":
        # Operands of a binary operator are bracketed unless they bind tighter, so the tree's
        # grouping and the formula's agree; the left side may also share the level.
        op = node[1]
        parts = []
        for side, child in (("l", node[2]), ("r", node[3])):
            child_text = text(child, rng)
            if child[0] == "bin":
                tighter = level_of(child[1]) > level_of(op)
                same_left = level_of(child[1]) == level_of(op) and side == "l"
                if not (tighter or same_left):
                    child_text = "(" + child_text + ")"
            parts.append(child_text)
        space = rng.choice(["", " ", "  ", "\t"])
        return parts[0] + space + op + space + parts[1]
    if kind == "neg":
        return "(-" + wrapped(node[1], rng) + ")"
    if kind == "not":
        return "(~" + wrapped(node[1], rng) + ")"
    if kind in ("sgn", "negf"):
        name = rng.choice(["sgn", "SGN", "Sgn"]) if kind == "sgn" else rng.choice(["neg", "NEG"])
        return name + "(" + text(node[1], rng) + ")"
    if kind == "cond":
        return "((" + text(node[1], rng) + ") ? (" + text(node[2], rng) + ") : (" + text(node[3], rng) + "))"
    return "(" + text(node[1], rng) + ")"


def wrapped(node, rng):
    body = text(node, rng)
    return body if node[0] in ("num", "name", "group", "sgn", "negf", "cond", "neg", "not") else "(" + body + ")"


def evaluate(node):
    kind = node[0]
    if kind == "num":
        return node[2]
    if kind == "name":
        return NAMES[node[1]]
    if kind == "bin":
        left = evaluate(node[2])
        right = evaluate(node[3])
        return apply(node[1], left, right)
    if kind in ("neg", "negf"):
        return wrap(-evaluate(node[1]))
    if kind == "not":
        return wrap(~evaluate(node[1]))
    if kind == "sgn":
        value = evaluate(node[1])
        return (value > 0) - (value < 0)
    if kind == "cond":
        # Both alternatives are computed, as the evaluator computes every operand.
        condition, first, second = evaluate(node[1]), evaluate(node[2]), evaluate(node[3])
        return first if condition != 0 else second
    return evaluate(node[1])


def main():
    rng = random.Random(int(sys.argv[1]))
    count = int(sys.argv[2])
    for name, value in NAMES.items():
        print("%s=%d" % (name, value))
    print("--")
    for _ in range(count):
        tree = generate(rng, rng.randint(1, 6))
        formula = text(tree, rng)
        try:
            result = str(evaluate(tree))
        except Infinity:
            result = "#Infinity somewhere!"
        print(formula + "\x1f" + result)


main()
