"""Writes fiber files of other tools for the file-service tests.

Usage: make_nibabel_fixtures.py OUTPUT_DIR

nibabel writes ras.trk and tracks.tck; fibers.vtk is legacy ASCII VTK polydata with a
four-component "FIBER_COLORS" point array, written here by plain Python (nibabel has no VTK
writer). Every file NAME gets NAME.ref: one line per streamline, "n x0 y0 z0 x1 ...", with the
RAS+ millimetre points nibabel loads (for the .vtk file: the points as stored).
"""
import os
import sys

import numpy as np
import nibabel as nib
from nibabel.streamlines import Tractogram, TrkFile, TckFile


def streamlines():
    rng = np.random.RandomState(11)
    lines = []
    for i in range(5):
        n = 4 + 3 * i
        t = np.linspace(0.0, 1.0, n)[:, None]
        start = np.array([12.0 + i, 18.0 - i, 20.0 + 0.5 * i])
        lines.append((start + t * np.array([25.0, 10.0, -6.0]) + rng.rand(n, 3) * 0.1).astype(np.float32))
    return lines


def write_ref(path, lines):
    with open(path + '.ref', 'w') as f:
        for s in lines:
            f.write(' '.join([str(len(s))] + ['%.9g' % v for v in np.asarray(s, dtype=np.float64).ravel()]) + '\n')


def write_vtk(path, lines):
    points = np.concatenate(lines)
    with open(path, 'w') as f:
        f.write('# vtk DataFile Version 4.2\nfibers from a script\nASCII\nDATASET POLYDATA\n')
        f.write('POINTS %d float\n' % len(points))
        for p in points:
            f.write('%.9g %.9g %.9g\n' % tuple(p))
        f.write('LINES %d %d\n' % (len(lines), len(lines) + len(points)))
        start = 0
        for s in lines:
            f.write(' '.join([str(len(s))] + [str(start + k) for k in range(len(s))]) + '\n')
            start += len(s)
        f.write('POINT_DATA %d\nCOLOR_SCALARS FIBER_COLORS 4\n' % len(points))
        for k in range(len(points)):
            f.write('%.6f %.6f %.6f 1\n' % ((k % 5) / 4.0, 0.5, 1.0))
    write_ref(path, lines)


def main(out):
    os.makedirs(out, exist_ok=True)
    lines = streamlines()
    aff = np.diag([1.25, 1.25, 1.25, 1.0])
    aff[:3, 3] = [-90.0, -126.0, -72.0]
    hdr = {
        nib.streamlines.Field.VOXEL_TO_RASMM: aff,
        nib.streamlines.Field.VOXEL_SIZES: (1.25, 1.25, 1.25),
        nib.streamlines.Field.DIMENSIONS: (145, 174, 145),
        nib.streamlines.Field.VOXEL_ORDER: b'RAS',
    }
    trk = os.path.join(out, 'ras.trk')
    TrkFile(Tractogram(lines, affine_to_rasmm=np.eye(4)), header=hdr).save(trk)
    write_ref(trk, nib.streamlines.load(trk).streamlines)
    tck = os.path.join(out, 'tracks.tck')
    TckFile(Tractogram(lines, affine_to_rasmm=np.eye(4))).save(tck)
    write_ref(tck, nib.streamlines.load(tck).streamlines)
    empty = Tractogram([], affine_to_rasmm=np.eye(4))
    TrkFile(empty, header=hdr).save(os.path.join(out, 'empty.trk'))
    TckFile(empty).save(os.path.join(out, 'empty.tck'))
    write_vtk(os.path.join(out, 'fibers.vtk'), lines)


if __name__ == '__main__':
    main(sys.argv[1])
