"""Writes TrackVis and MRtrix files with nibabel, and what nibabel reads back from them.

Usage: make_nibabel_fixtures.py OUTPUT_DIR
       make_nibabel_fixtures.py --dump FILE   (only FILE.ref, for a file written elsewhere)

For every tractogram NAME it writes NAME (the file) and NAME.ref: one line per streamline,
"n x0 y0 z0 x1 ..." with the RAS+ millimetre points nibabel loads, followed by lines
"scalars NAME k v..." / "property NAME k v..." where present.
"""
import os
import struct
import sys

import numpy as np
import nibabel as nib
from nibabel.streamlines import Tractogram, TrkFile, TckFile


def streamlines():
    rng = np.random.RandomState(7)
    lines = []
    for i in range(6):
        n = 3 + 4 * i
        t = np.linspace(0.0, 1.0, n)[:, None]
        start = np.array([10.0 + i, 20.0 - 2 * i, 15.0 + 0.5 * i])
        bend = np.array([5.0, -3.0, 2.0]) * np.sin(np.pi * t)
        lines.append((start + t * np.array([30.0, 12.0, -8.0]) + bend + rng.rand(n, 3) * 0.1).astype(np.float32))
    lines.append(np.array([[12.5, 7.25, 30.0]], dtype=np.float32))  # a single-point streamline
    return lines


def ras_affine():
    aff = np.diag([1.25, 1.25, 1.25, 1.0])
    aff[:3, 3] = [-90.0, -126.0, -72.0]
    return aff


def header(voxel_order):
    return {
        nib.streamlines.Field.VOXEL_TO_RASMM: ras_affine(),
        nib.streamlines.Field.VOXEL_SIZES: (1.25, 1.25, 1.25),
        nib.streamlines.Field.DIMENSIONS: (145, 174, 145),
        nib.streamlines.Field.VOXEL_ORDER: voxel_order,
    }


def write_ref(path, tractogram):
    with open(path + '.ref', 'w') as f:
        for s in tractogram.streamlines:
            f.write(' '.join([str(len(s))] + ['%.9g' % v for v in np.asarray(s, dtype=np.float64).ravel()]) + '\n')
        for name, values in sorted(tractogram.data_per_point.items()):
            for k, v in enumerate(values):
                f.write('scalars %s %d %s\n' % (name, k, ' '.join('%.9g' % x for x in np.asarray(v).ravel())))
        for name, values in sorted(tractogram.data_per_streamline.items()):
            for k, v in enumerate(values):
                f.write('property %s %d %s\n' % (name, k, ' '.join('%.9g' % x for x in np.asarray(v).ravel())))


def save_trk(path, lines, voxel_order, per_point=None, per_streamline=None):
    tractogram = Tractogram(lines, affine_to_rasmm=np.eye(4), data_per_point=per_point or {},
                            data_per_streamline=per_streamline or {})
    TrkFile(tractogram, header=header(voxel_order)).save(path)
    write_ref(path, nib.streamlines.load(path).tractogram)


def to_big_endian(src, dst):
    """Rewrites a little-endian TrackVis file in big-endian byte order."""
    data = bytearray(open(src, 'rb').read())
    h = data[:1000]
    def swap(offset, fmt, count):
        size = struct.calcsize('<' + fmt)
        for k in range(count):
            o = offset + k * size
            h[o:o + size] = struct.pack('>' + fmt, *struct.unpack('<' + fmt, bytes(h[o:o + size])))
    swap(6, 'h', 3); swap(12, 'f', 3); swap(24, 'f', 3); swap(36, 'h', 1); swap(238, 'h', 1)
    swap(440, 'f', 16); swap(956, 'f', 6); swap(988, 'i', 3)
    n_scalars = struct.unpack('<h', bytes(data[36:38]))[0]
    n_props = struct.unpack('<h', bytes(data[238:240]))[0]
    body = bytearray()
    pos = 1000
    while pos + 4 <= len(data):
        m = struct.unpack('<i', bytes(data[pos:pos + 4]))[0]
        body += struct.pack('>i', m)
        pos += 4
        count = m * (3 + n_scalars) + n_props
        values = struct.unpack('<%df' % count, bytes(data[pos:pos + 4 * count]))
        body += struct.pack('>%df' % count, *values)
        pos += 4 * count
    open(dst, 'wb').write(bytes(h) + bytes(body))


def main(out):
    os.makedirs(out, exist_ok=True)
    lines = streamlines()
    per_point = {'colors': [np.column_stack([np.full(len(s), 10.0 * i), np.arange(len(s)) * 7.0,
                                             np.full(len(s), 255.0)]).astype(np.float32)
                            for i, s in enumerate(lines)]}
    per_streamline = {'fa': np.array([[0.1 * (i + 1)] for i in range(len(lines))], dtype=np.float32),
                      'rgb': np.array([[i, 2 * i, 3 * i] for i in range(len(lines))], dtype=np.float32)}

    save_trk(os.path.join(out, 'ras.trk'), lines, b'RAS')
    save_trk(os.path.join(out, 'lps.trk'), lines, b'LPS')
    save_trk(os.path.join(out, 'asr.trk'), lines, b'ASR')
    save_trk(os.path.join(out, 'scalars.trk'), lines, b'RAS', per_point, per_streamline)
    to_big_endian(os.path.join(out, 'scalars.trk'), os.path.join(out, 'big_endian.trk'))
    write_ref(os.path.join(out, 'big_endian.trk'), nib.streamlines.load(os.path.join(out, 'big_endian.trk')).tractogram)

    empty = Tractogram([], affine_to_rasmm=np.eye(4))
    TrkFile(empty, header=header(b'RAS')).save(os.path.join(out, 'empty.trk'))
    TckFile(empty).save(os.path.join(out, 'empty.tck'))

    # A header whose fiber count is wrong: the records decide.
    data = bytearray(open(os.path.join(out, 'ras.trk'), 'rb').read())
    data[988:992] = struct.pack('<i', 3)
    open(os.path.join(out, 'wrong_count.trk'), 'wb').write(bytes(data))

    tck = os.path.join(out, 'ras.tck')
    TckFile(Tractogram(lines, affine_to_rasmm=np.eye(4))).save(tck)
    write_ref(tck, nib.streamlines.load(tck).tractogram)

    text = open(tck, 'rb').read()
    end = text.index(b'END\n') + 4
    head, body = text[:end].decode('latin1'), text[end:]
    lines_of = head.split('\n')
    def rebuild(keep, extra=()):
        kept = [l for l in lines_of if l and keep(l) and not l.startswith('file:') and l != 'END'] + list(extra)
        prefix = '\n'.join(kept) + '\nfile: . '
        offset = len(prefix) + 7 + len('\nEND\n')
        return (prefix + '%7d' % offset + '\nEND\n').encode('latin1')
    def count_line(l):
        return l.startswith('count:')
    open(os.path.join(out, 'wrong_count.tck'), 'wb').write(
        rebuild(lambda l: not count_line(l), ['count: 0000000003']) + body)
    open(os.path.join(out, 'more_count.tck'), 'wb').write(
        rebuild(lambda l: not count_line(l), ['count: 0000000099']) + body)
    open(os.path.join(out, 'no_end.tck'), 'wb').write(head.replace('END\n', '').encode('latin1'))

    # The same points as 64-bit big-endian floats.
    floats = np.frombuffer(body, dtype='<f4')
    open(os.path.join(out, 'float64be.tck'), 'wb').write(
        rebuild(lambda l: not l.startswith('datatype:'), ['datatype: Float64BE']) + floats.astype('>f8').tobytes())


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--dump':
        write_ref(sys.argv[2], nib.streamlines.load(sys.argv[2]).tractogram)
    else:
        main(sys.argv[1])
