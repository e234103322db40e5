"""Writes a tracking mask and a peaks image for real-time tracking with nibabel.

Usage: write_rtt_volumes.py FOLDER

anatomy.nii.gz: 20 x 20 x 20 floats of 1. peaks.nii.gz: the same grid with one peak per voxel,
along the first voxel axis. Both have 2 mm voxels and the affine diag(-2, -2, 2), so that the
image toolkit's (LPS) world axes are the voxel axes.
"""
import os
import sys

import numpy as np
import nibabel as nib


def main(folder):
    affine = np.diag([-2.0, -2.0, 2.0, 1.0])
    anatomy = np.ones((20, 20, 20), dtype=np.float32)
    peaks = np.zeros((20, 20, 20, 3), dtype=np.float32)
    peaks[..., 0] = 1.0
    nib.save(nib.Nifti1Image(anatomy, affine), os.path.join(folder, 'anatomy.nii.gz'))
    nib.save(nib.Nifti1Image(peaks, affine), os.path.join(folder, 'peaks.nii.gz'))


if __name__ == '__main__':
    main(sys.argv[1])
