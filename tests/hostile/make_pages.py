#!/usr/bin/env python3
"""Writes the hostile stored documents of pages into a folder, one JSON text
a file: broken, of the wrong shape, nested past any real page, holding more
than an editor can lay out, and sound ones at the readers' edges. The
robustness checks store each as a page's document; the page reader's fuzz
target starts from them.   make_pages.py OUTPUT-FOLDER"""
import json
import os
import sys


def doc(*blocks):
    return {'type': 'doc', 'content': list(blocks)}


def paragraph(*texts):
    return {'type': 'paragraph', 'content': [{'type': 'text', 'text': t} for t in texts]}


def nested(depth):
    """Blocks within blocks `depth` deep, a paragraph at the bottom."""
    node = paragraph('deep')
    for _ in range(depth):
        node = {'type': 'blockquote', 'content': [node]}
    return doc(node)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, text):
        with open(os.path.join(out, name + '.json'), 'w', encoding='utf-8') as f:
            f.write(text if isinstance(text, str) else json.dumps(text, ensure_ascii=False))

    sound = doc({'type': 'heading', 'attrs': {'level': 2}, 'content': [{'type': 'text', 'text': 'Minutes'}]},
                paragraph('Agreed: ', 'the survey goes out on Monday.'),
                {'type': 'bulletList', 'content': [{'type': 'listItem', 'content': [paragraph('harbour')]}]},
                {'type': 'table', 'content': [{'type': 'tableRow', 'content': [
                    {'type': 'tableCell', 'attrs': {'colspan': 2, 'rowspan': 1}, 'content': [paragraph('cell')]}]}]})
    write('sound', sound)
    # Broken and of the wrong shape.
    write('truncated', json.dumps(sound)[:60])
    write('not-an-object', '[1, 2, 3]')
    write('content-a-string', '{"type":"doc","content":"words"}')
    write('text-a-number', '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":5}]}]}')
    write('blocks-of-numbers', '{"type":"doc","content":[1,2,[3]]}')
    write('invalid-utf16', '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"\\ud800"}]}]}')
    # Nested just within the reader's depth, past it, and past the JSON
    # parser's own limit.
    write('nested-190', nested(190))
    write('nested-250', nested(250))
    write('nested-arrays', '{"type":"doc","content":' + '[' * 100_000 + ']' * 100_000 + '}')
    write('nested-objects', '{"a":' * 100_000 + '1' + '}' * 100_000)
    # Numbers and spans past what a page can hold.
    write('wide-numbers', doc({'type': 'heading', 'attrs': {'level': 10 ** 30, 'indent': -10 ** 20},
                               'content': [{'type': 'text', 'text': 'wide'}]},
                              {'type': 'orderedList', 'attrs': {'start': 123456789012345678901234567890},
                               'content': [{'type': 'listItem', 'content': [paragraph('one')]}]},
                              {'type': 'table', 'content': [{'type': 'tableRow', 'content': [
                                  {'type': 'tableCell', 'attrs': {'colspan': 1_000_000_000, 'rowspan': 2 ** 31},
                                   'content': [paragraph('span')]}]}]}))
    # One paragraph of runs that together pass what a line layout takes, and
    # a stored text past what is parsed at all.
    write('long-paragraph', doc(paragraph(*(['lorem ipsum dolor sit amet ' * 400] * 93))))
    write('huge-paragraph', doc(paragraph('lorem ipsum dolor sit amet ' * 200_000)))


if __name__ == '__main__':
    main()
