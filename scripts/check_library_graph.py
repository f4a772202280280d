#!/usr/bin/env python3
"""Fails when the libraries of the build link each other in a cycle.

The graph is CMake's own: the script configures the source tree into a
scratch folder with `cmake --graphviz` (the same options as the build it is
run for) and reads the links from the Graphviz file CMake writes. Every link
counts, whatever its kind (public, private, interface): a cycle of any of
them means two libraries that can only be built, linked or understood
together.

  check_library_graph.py --source DIR [--cmake CMAKE] [-D NAME=VALUE]...
  check_library_graph.py --dot FILE      (a graph written before)

Exit status 0: no cycle; 1: a cycle, printed as "a -> b -> a"; 2: the graph
could not be made or read.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]*)"')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')


def read_graph(path):
    names, edges = {}, {}
    with open(path, encoding="utf-8") as dot:
        for line in dot:
            m = EDGE.match(line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
                continue
            m = NODE.match(line)
            if m:
                # An alias is listed under its target: "plat\n(plat_core)".
                names[m.group(1)] = m.group(2).split("\\n")[0]
    return names, edges


def cycles(nodes, edges):
    """The strongly connected components that are cycles (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in edges.get(node, ()):
                    found.append(component)
    return found


def one_round(component, edges):
    """The shortest path through the component back to its first member."""
    members = set(component)
    start = min(component)
    came_from, queue = {start: None}, [start]
    for node in queue:
        for child in sorted(edges.get(node, ())):
            if child == start:
                path = [node]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [start]
            if child in members and child not in came_from:
                came_from[child] = node
                queue.append(child)
    return [start, start]


def make_graph(source, cmake, definitions, folder):
    with open(os.path.join(folder, "CMakeGraphVizOptions.cmake"), "w", encoding="utf-8") as options:
        options.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    dot = os.path.join(folder, "libraries.dot")
    command = [cmake, "-S", source, "-B", folder, "-G", "Ninja", "--graphviz=" + dot]
    command += ["-D" + d for d in definitions]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if run.returncode != 0 or not os.path.exists(dot):
        sys.stdout.write(run.stdout)
        raise RuntimeError("cmake could not write the library graph")
    return dot


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source")
    parser.add_argument("--dot")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("-D", dest="definitions", action="append", default=[])
    args = parser.parse_args()
    try:
        if args.dot:
            names, edges = read_graph(args.dot)
        elif args.source:
            with tempfile.TemporaryDirectory(prefix="nuv-graph-") as folder:
                names, edges = read_graph(make_graph(args.source, args.cmake, args.definitions, folder))
        else:
            parser.error("--source or --dot is needed")
    except (OSError, RuntimeError) as e:
        print(f"library graph: {e}", file=sys.stderr)
        return 2
    if not names:
        print("library graph: no targets in the graph", file=sys.stderr)
        return 2
    found = cycles(sorted(names), edges)
    for component in found:
        print("library cycle: " + " -> ".join(names[n] for n in one_round(component, edges)))
    if not found:
        print(f"library graph: {len(names)} nodes, no cycle")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
