#!/usr/bin/env python3
"""Moves each indirect call inside a WebAssembly `try` into a function of its own.

WebKit's WebAssembly interpreter (the first tier of JavaScriptCore, which
every browser on an iPhone runs) lets an exception thrown by the target of a
`call_indirect` pass a `try` around that very call: the C++ `catch` of the
function never sees it and the exception leaves the module. An exception
thrown under a direct `call` is caught as it should be, and so is everything
once the function has been compiled by the next tier (after some sixty
calls). So every `call_indirect` inside the body of a `try` becomes a direct
call of a small function that makes the indirect call, one such function per
signature and table; nothing else in the module changes.

    wasm_try_calls.py IN.wasm OUT.wasm     (IN and OUT may be the same file)
    wasm_try_calls.py --self-test

Reads the binary format itself: the MVP instructions with exception
handling, sign extension, bulk memory, reference types and SIMD. An
instruction it does not know stops it with an error rather than guessing.
"""
import argparse
import os
import struct
import sys
import tempfile

MAGIC = b'\0asm\1\0\0\0'
TYPE, IMPORT, FUNCTION, CODE = 1, 2, 3, 10


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def byte(self):
        b = self.data[self.pos]
        self.pos += 1
        return b

    def u32(self):
        result = shift = 0
        while True:
            b = self.byte()
            result |= (b & 0x7f) << shift
            shift += 7
            if b < 0x80:
                return result

    def skip_leb(self):
        while self.byte() & 0x80:
            pass

    def take(self, n):
        self.pos += n
        return self.data[self.pos - n:self.pos]

    def name(self):
        return self.take(self.u32())


def leb(n):
    out = bytearray()
    while True:
        b = n & 0x7f
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def vec(items):
    return leb(len(items)) + b''.join(items)


def section(sid, payload):
    return bytes([sid]) + leb(len(payload)) + bytes(payload)


def type_section(types):
    """The payload of a type section of (params, results) function types."""
    return vec([b'\x60' + vec([bytes([t]) for t in p]) + vec([bytes([t]) for t in q]) for p, q in types])


VALTYPES = {0x7f, 0x7e, 0x7d, 0x7c, 0x7b, 0x70, 0x6f}
# Opcodes by their immediates.
NONE = set(range(0x45, 0xc5)) | {0x00, 0x01, 0x05, 0x0f, 0x19, 0x1a, 0x1b, 0xd1}
ONE_INDEX = {0x08, 0x09, 0x0c, 0x0d, 0x10, 0x18, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0xd2, 0x07}
MEMARG = set(range(0x28, 0x3f))
# 0xfc sub-opcodes: how many index immediates each has.
FC_INDICES = {0: 0, 1: 0, 2: 0, 3: 0, 4: 0, 5: 0, 6: 0, 7: 0, 8: 2, 9: 1, 10: 2, 11: 1, 12: 2, 13: 1,
              14: 2, 15: 1, 16: 1, 17: 1}
SIMD_MEMARG = set(range(0, 12)) | {92, 93}
SIMD_MEMARG_LANE = set(range(84, 92))
SIMD_LANE = set(range(21, 35))


def block_type(r):
    b = r.data[r.pos]
    if b == 0x40 or b in VALTYPES:
        r.pos += 1
    else:
        r.skip_leb()  # a type index, signed


def move_calls_in_body(body, trampoline_of):
    """The body (locals and code) with its calls moved, and how many moved."""
    r = Reader(body)
    for _ in range(r.u32()):
        r.u32()
        r.byte()
    out = [body[:r.pos]]
    copied = r.pos
    # The enclosing blocks, innermost last: True for a try still in its body.
    blocks = [False]
    moved = 0
    while r.pos < len(body):
        at = r.pos
        op = r.byte()
        if op in (0x02, 0x03, 0x04):
            block_type(r)
            blocks.append(False)
        elif op == 0x06:
            block_type(r)
            blocks.append(True)
        elif op in (0x07, 0x19):
            if op == 0x07:
                r.u32()
            blocks[-1] = False
        elif op in (0x0b, 0x18):
            if op == 0x18:
                r.u32()
            blocks.pop()
        elif op == 0x11:
            type_index = r.u32()
            table = r.u32()
            if any(blocks):
                out.append(body[copied:at])
                out.append(b'\x10' + leb(trampoline_of(type_index, table)))
                copied = r.pos
                moved += 1
        elif op in NONE:
            pass
        elif op in ONE_INDEX:
            r.u32()
        elif op in MEMARG:
            r.u32()
            r.u32()
        elif op in (0x3f, 0x40):
            r.byte()
        elif op in (0x41, 0x42):
            r.skip_leb()
        elif op == 0x43:
            r.take(4)
        elif op == 0x44:
            r.take(8)
        elif op == 0x0e:
            for _ in range(r.u32() + 1):
                r.u32()
        elif op == 0x1c:
            r.take(r.u32())
        elif op == 0xd0:
            r.byte()
        elif op == 0xfc:
            sub = r.u32()
            if sub not in FC_INDICES:
                raise ValueError(f'unknown instruction 0xfc {sub} at byte {at} of a function')
            for _ in range(FC_INDICES[sub]):
                r.u32()
        elif op == 0xfd:
            sub = r.u32()
            if sub in SIMD_MEMARG:
                r.u32()
                r.u32()
            elif sub in SIMD_MEMARG_LANE:
                r.u32()
                r.u32()
                r.byte()
            elif sub in (12, 13):
                r.take(16)
            elif sub in SIMD_LANE:
                r.byte()
        else:
            raise ValueError(f'unknown instruction 0x{op:02x} at byte {at} of a function')
    if blocks:
        raise ValueError('a function body ends inside a block')
    out.append(body[copied:])
    return b''.join(out), moved


def read_sections(data):
    if data[:8] != MAGIC:
        raise ValueError('not a WebAssembly module (version 1)')
    r = Reader(data, 8)
    sections = []
    while r.pos < len(data):
        sid = r.byte()
        size = r.u32()
        sections.append([sid, r.take(size)])
    return sections


def parse_types(payload):
    r = Reader(payload)
    types = []
    for _ in range(r.u32()):
        if r.byte() != 0x60:
            raise ValueError('a type that is not a function type')
        params = r.take(r.u32())
        results = r.take(r.u32())
        types.append((bytes(params), bytes(results)))
    return types


def imported_functions(payload):
    r = Reader(payload)
    count = 0
    for _ in range(r.u32()):
        r.name()
        r.name()
        kind = r.byte()
        if kind == 0:
            r.u32()
            count += 1
        elif kind == 1:  # table: element type, limits
            r.byte()
            flags = r.byte()
            r.u32()
            if flags & 1:
                r.u32()
        elif kind == 2:  # memory: limits
            flags = r.byte()
            r.u32()
            if flags & 1:
                r.u32()
        elif kind == 3:  # global: type, mutability
            r.byte()
            r.byte()
        elif kind == 4:  # tag: attribute, type
            r.byte()
            r.u32()
        else:
            raise ValueError(f'an import of unknown kind {kind}')
    return count


def move_calls(data):
    """The module with its calls moved, and how many moved."""
    sections = read_sections(data)
    ids = [s[0] for s in sections]
    if CODE not in ids:
        return data, 0
    types = parse_types(sections[ids.index(TYPE)][1]) if TYPE in ids else []
    imports = imported_functions(sections[ids.index(IMPORT)][1]) if IMPORT in ids else 0
    fr = Reader(sections[ids.index(FUNCTION)][1])
    function_types = [fr.u32() for _ in range(fr.u32())]
    first_new = imports + len(function_types)
    added = {}  # (type index, table) -> (function index, its type index)

    def trampoline_of(type_index, table):
        key = (type_index, table)
        if key not in added:
            params, results = types[type_index]
            signature = (params + b'\x7f', results)  # the table index comes last
            if signature not in types:
                types.append(signature)
            added[key] = (first_new + len(added), types.index(signature))
        return added[key][0]

    cr = Reader(sections[ids.index(CODE)][1])
    bodies = []
    moved = 0
    for _ in range(cr.u32()):
        body, n = move_calls_in_body(cr.take(cr.u32()), trampoline_of)
        bodies.append(body)
        moved += n
    if not added:
        return data, 0
    for (type_index, table), (_, new_type) in added.items():
        params = len(types[type_index][0])
        code = b''.join(b'\x20' + leb(i) for i in range(params + 1)) + b'\x11' + leb(type_index) + leb(table) + b'\x0b'
        bodies.append(b'\x00' + code)
        function_types.append(new_type)
    sections[ids.index(TYPE)][1] = type_section(types)
    sections[ids.index(FUNCTION)][1] = vec([leb(t) for t in function_types])
    sections[ids.index(CODE)][1] = vec([leb(len(b)) + b for b in bodies])
    return MAGIC + b''.join(section(sid, p) for sid, p in sections), moved


def module(types, imports, functions):
    """A module for the self-test: function types, imported function type
    indices, and (type index, code) of each function."""
    t = type_section(types)
    i = vec([vec([]) + vec([b'f']) + b'\x00' + leb(ti) for ti in imports])
    f = vec([leb(ti) for ti, _ in functions])
    table = vec([b'\x70\x00\x01'])
    c = vec([leb(len(b'\x00' + code)) + b'\x00' + code for _, code in functions])
    return MAGIC + section(TYPE, t) + section(IMPORT, i) + section(FUNCTION, f) + section(4, table) + section(CODE, c)


def self_test():
    i32 = 0x7f
    types = [((), ()), ((i32,), ())]
    # Function 1 (after one import): an indirect call in a try's body, one in
    # its catch, one outside; a nested block inside the body; constants and
    # a memory access whose bytes look like opcodes.
    code = (b'\x06\x40'                      # try
            b'\x02\x40'                      # block
            b'\x41\x11' b'\x41\x00' b'\x11\x01\x00'   # i32.const 17; i32.const 0; call_indirect type 1
            b'\x0b'                          # end block
            b'\x19'                          # catch_all
            b'\x41\x00' b'\x11\x00\x00'      # i32.const 0; call_indirect type 0 (in the handler: stays)
            b'\x0b'                          # end try
            b'\x41\x00' b'\x28\x02\x11' b'\x1a'   # i32.const 0; i32.load offset=17; drop
            b'\x41\x00' b'\x11\x00\x00'      # outside any try: stays
            b'\x0b')
    data = module(types, [0], [(0, code)])
    out, moved = move_calls(data)
    failures = []
    if moved != 1:
        failures.append(f'moved {moved} calls, not 1')
    sections = read_sections(out)
    ids = [s[0] for s in sections]
    new_types = parse_types(sections[ids.index(TYPE)][1])
    if new_types[:2] != [(b'', b''), (b'\x7f', b'')] or ((b'\x7f\x7f', b'') not in new_types):
        failures.append(f'types are {new_types}')
    cr = Reader(sections[ids.index(CODE)][1])
    bodies = [cr.take(cr.u32()) for _ in range(cr.u32())]
    if len(bodies) != 2:
        failures.append(f'{len(bodies)} functions, not 2')
    else:
        want = code.replace(b'\x11\x01\x00', b'\x10\x02', 1)
        if bodies[0][1:] != want:
            failures.append(f'the moved body is {bodies[0].hex()}')
        if bodies[1] != b'\x00\x20\x00\x20\x01\x11\x01\x00\x0b':
            failures.append(f'the new function is {bodies[1].hex()}')
    again, moved_again = move_calls(out)
    if moved_again or again != out:
        failures.append('a second pass changed the module again')
    try:
        move_calls(module(types, [], [(0, b'\x06\x40\xff\x0b\x0b')]))
        failures.append('an unknown instruction passed')
    except ValueError:
        pass
    for f in failures:
        print(f'wasm_try_calls self-test: {f}', file=sys.stderr)
    print(f'wasm_try_calls self-test: {"failed" if failures else "passed"}')
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('input', nargs='?')
    parser.add_argument('output', nargs='?')
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.input or not args.output:
        parser.error('IN.wasm and OUT.wasm are needed')
    with open(args.input, 'rb') as f:
        out, moved = move_calls(f.read())
    folder = os.path.dirname(os.path.abspath(args.output))
    mode = os.stat(args.output if os.path.exists(args.output) else args.input).st_mode & 0o777
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as f:
        f.write(out)
    os.chmod(f.name, mode)
    os.replace(f.name, args.output)
    print(f'wasm_try_calls: {moved} indirect calls inside a try made direct')
    return 0


if __name__ == '__main__':
    sys.exit(main())
