#!/usr/bin/env python3
"""Where a synchronisation's time goes, from the timeline sync_pty_bench writes.

    NUV_BENCH_TIMELINE=/tmp/line.txt build/bin/sync_pty_bench
    phonemanager/sync/bench/sync_timeline.py /tmp/line.txt [--commands]

The last iteration of the file is cut into commands (each host write starts
one). Per command: the gap from the end of the previous answer to the write
(the channel's inter-command delay, the fixed pauses and our own work), the
answer's time from the write to its last byte, and the wire time of both
directions' bytes at the line's pace. The summary splits the whole into wire,
phone latency (answer time beyond its own bytes), the inter-command delays,
the longer pauses (each gap's part above the delay, listed with --commands)
and the time before the first and after the last byte.
"""
import argparse
import re


def unescape(text):
    return re.sub(r'\\x([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), text)


def last_iteration(path):
    iterations = [[]]
    with open(path, encoding='latin-1') as lines:
        for line in lines:
            if line.startswith('#'):
                iterations.append([])
                continue
            stamp, side, data = line.rstrip('\n').split(' ', 2)
            iterations[-1].append((float(stamp), side, unescape(data)))
    return iterations[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('timeline')
    parser.add_argument('--bytes-per-second', type=float, default=11520.0)
    parser.add_argument('--delay-ms', type=float, default=20.0, help='the channel inter-command delay')
    parser.add_argument('--total-ms', type=float, help='the iteration time the benchmark reported')
    parser.add_argument('--commands', action='store_true', help='one line per command')
    args = parser.parse_args()

    commands = []
    for stamp, side, data in last_iteration(args.timeline):
        if side == 'H':
            commands.append({'at': stamp, 'text': data, 'bytes': len(data), 'end': stamp})
        elif commands:
            commands[-1]['bytes'] += len(data)
            commands[-1]['end'] = stamp
    if not commands:
        raise SystemExit('no command in the timeline')

    wire = latency = delays = pauses = 0.0
    previous_end = None
    if args.commands:
        print('%-34s %9s %9s %9s' % ('command', 'gap_ms', 'answer_ms', 'wire_ms'))
    for command in commands:
        bytes_ms = command['bytes'] / args.bytes_per_second * 1000
        answer = command['end'] - command['at']
        wire += bytes_ms
        latency += max(0.0, answer - bytes_ms)
        if previous_end is not None:
            gap = command['at'] - previous_end
            delays += min(gap, args.delay_ms)
            pauses += max(0.0, gap - args.delay_ms)
        else:
            gap = 0.0
        previous_end = command['end']
        if args.commands:
            name = command['text'].strip().encode('unicode_escape').decode()[:34]
            print('%-34s %9.1f %9.1f %9.1f' % (name, gap, answer, bytes_ms))
    first, last = commands[0]['at'], commands[-1]['end']
    print('commands          %9d' % len(commands))
    print('wire              %9.0f ms' % wire)
    print('phone latency     %9.0f ms' % latency)
    print('inter-command     %9.0f ms (%.0f ms before each write)' % (delays, args.delay_ms))
    print('longer gaps       %9.0f ms' % pauses)
    print('first to last byte%9.0f ms' % (last - first))
    if args.total_ms:
        print('outside the line  %9.0f ms (before the first and after the last byte)' % (args.total_ms - (last - first)))


if __name__ == '__main__':
    main()
