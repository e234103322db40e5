"""Writes a TrackVis file of curved streamlines with nibabel (an MRtrix file for an OUTPUT that
ends in .tck).

Usage: write_trk.py OUTPUT COUNT POINTS

COUNT streamlines of POINTS points each, arcs through a 145 x 174 x 145 grid of 1.25 mm voxels
(RAS millimetres), in mixed directions so that orientation colours show all three hues.
"""
import sys

import numpy as np
import nibabel as nib
from nibabel.streamlines import ArraySequence, Tractogram, TrkFile


def streamlines(count, points):
    rng = np.random.RandomState(17)
    t = np.linspace(0.0, 1.0, points, dtype=np.float32)[None, :, None]
    start = rng.uniform([-60, -80, -40], [60, 60, 50], size=(count, 1, 3)).astype(np.float32)
    direction = rng.normal(size=(count, 1, 3)).astype(np.float32)
    direction /= np.linalg.norm(direction, axis=2, keepdims=True)
    bend = rng.normal(size=(count, 1, 3)).astype(np.float32) * 8.0
    data = start + t * direction * 50.0 + np.sin(np.pi * t) * bend
    lines = ArraySequence()
    lines._data = data.reshape(-1, 3)
    lines._offsets = np.arange(count, dtype=np.intp) * points
    lines._lengths = np.full(count, points, dtype=np.intp)
    return lines


def main(path, count, points):
    if path.endswith('.tck'):
        nib.streamlines.save(Tractogram(streamlines(count, points), affine_to_rasmm=np.eye(4)), path)
        return
    aff = np.diag([1.25, 1.25, 1.25, 1.0])
    aff[:3, 3] = [-90.0, -126.0, -72.0]
    header = {
        nib.streamlines.Field.VOXEL_TO_RASMM: aff,
        nib.streamlines.Field.VOXEL_SIZES: (1.25, 1.25, 1.25),
        nib.streamlines.Field.DIMENSIONS: (145, 174, 145),
        nib.streamlines.Field.VOXEL_ORDER: b'RAS',
    }
    TrkFile(Tractogram(streamlines(count, points), affine_to_rasmm=np.eye(4)), header=header).save(path)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
