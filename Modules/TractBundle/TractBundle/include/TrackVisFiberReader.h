#pragma once

#include "mitkFilteredFiberBundle.h"

#include <mitkGeometry3D.h>

#include <itkMetaDataDictionary.h>
#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <fstream>
#include <string>

#pragma pack(push, 1)
// The 1000-byte header of a TrackVis file, byte for byte (numbers in host order once read).
struct TrackVisHeader
{
  char id_string[6];
  short int dim[3];
  float voxel_size[3];
  float origin[3];
  short int n_scalars;
  char scalar_name[10][20];
  short int n_properties;
  char property_name[10][20];
  float vox_to_ras[4][4];
  char reserved[444];
  char voxel_order[4];
  char pad2[4];
  float image_orientation_patient[6];
  char pad1[2];
  unsigned char invert_x;
  unsigned char invert_y;
  unsigned char invert_z;
  unsigned char swap_xy;
  unsigned char swap_yz;
  unsigned char swap_zx;
  int n_count;
  int version;
  int hdr_size;
};
#pragma pack(pop)
static_assert(sizeof(TrackVisHeader) == 1000, "TrackVis header must be 1000 bytes");

struct TrackVisAffine;

// Reads and writes TrackVis ".trk" tractograms of filtered fiber bundles. One object per file.
class TrackVisFiberReader
{
public:
  TrackVisFiberReader();
  ~TrackVisFiberReader();
  TrackVisFiberReader(const TrackVisFiberReader&) = delete;
  TrackVisFiberReader& operator=(const TrackVisFiberReader&) = delete;

  bool Open(const std::string& path);
  // Points read (> 0), 0 for a file without fibers, or an error code:
  // -1 no data storage, -2 bad header, -3 bad point record or fiber size, -4 bad property values.
  std::int64_t Read(mitk::FilteredFiberBundle* bundle);

  bool Create(const std::string& path, const mitk::FilteredFiberBundle* bundle);
  // Both report a failed write (false, -1) so that the caller can raise an error, with errno
  // set to the system's reason (EIO where it gave none).
  bool WriteHdr();
  int Append(const mitk::FilteredFiberBundle* bundle);

  mitk::Geometry3D::Pointer GetTransform(mitk::FilteredFiberBundle* bundle);
  static bool IsGeometryValid(mitk::BaseGeometry* geometry);
  vtkSmartPointer<vtkMatrix4x4> ConvertAffine();
  vtkSmartPointer<vtkMatrix4x4> MatrixFromHeader();
  itk::MetaDataDictionary CreateDictionary();
  void ExtractHeaderDataFromDictionary(const itk::MetaDataDictionary& dictionary);
  void ExtractHeaderDataFromBaseGeometry(const mitk::BaseGeometry* geometry);
  void FillHeaderWithGeometry(const mitk::FilteredFiberBundle* bundle);
  itk::SmartPointer<mitk::BaseGeometry> GetTransformUsedWhenLoading(const mitk::FilteredFiberBundle* bundle);

private:
  bool HeaderIsRecorded() const;
  // Header -> geometry: sets the bundle's reference geometry; true with the mapping of file
  // points to world coordinates, false when points are to be taken as they are.
  bool PointsToWorld(mitk::FilteredFiberBundle* bundle, TrackVisAffine& affine);
  bool CheckHeader() const;

  TrackVisHeader m_Header;
  std::string m_Filename;
  std::fstream m_FileStream;
  int m_HeaderSource = -1;
  bool m_HeaderRead = false;
  bool m_SwapBytes = false;
};
