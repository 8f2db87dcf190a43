"""A long program without problems, for timing `vexlor check`: blocks of commands, branches, loops,
lists, tables and texts with embedded expressions, in English and Japanese, each block with names
of its own, so the checker meets as many names as a long program has.

    python3 check_program.py LINES OUT.vx
"""
import sys


def block(n):
    return f'''to compute_{n}(a, b)
  total = a + b * {n}
  if total > 100
    say "big {{total}}"
  else
    say "small {{total}}"
  end
  for i from 1 to 3
    total += i
  end
  return total
end
value_{n} = compute_{n}({n}, 2)
items_{n} = [1, 2, value_{n}]
add 4 to items_{n}
record_{n} = {{name: "item{n}", size: value_{n}}}
say record_{n}.name + " " + (length of items_{n})
数_{n} = {n} * 2
もし 数_{n} > 10 なら
  「大きい {{数_{n}}}」と表示
おわり
'''.splitlines()


def program(lines):
    out = []
    n = 0
    while len(out) + len(block(n + 1)) <= lines:
        n += 1
        out += block(n)
    while len(out) < lines:
        out.append(f'say "line {len(out) + 1}"')
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(program(int(sys.argv[1])))
