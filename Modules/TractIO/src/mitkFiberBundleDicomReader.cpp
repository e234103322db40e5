/*
 * Reads DICOM tractography through ReadDicomFiberFile and hands back its bundles as base data, one
 * per track set. Copies made by Clone are not registered as services.
 */
#include "mitkFiberBundleDicomReader.h"

#include "mitkDicomFiberFile.h"
#include "mitkTractIOMimeTypes.h"

#include <mitkLocaleSwitch.h>

namespace mitk
{
  FiberBundleDicomReader::FiberBundleDicomReader()
    : AbstractFileReader(TractIOMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Reader")
  {
    RegisterService();
  }

  FiberBundleDicomReader::FiberBundleDicomReader(const FiberBundleDicomReader& other) : AbstractFileReader(other) {}

  FiberBundleDicomReader::~FiberBundleDicomReader() = default;

  FiberBundleDicomReader* FiberBundleDicomReader::Clone() const { return new FiberBundleDicomReader(*this); }

  std::vector<itk::SmartPointer<BaseData>> FiberBundleDicomReader::DoRead()
  {
    // Held for the whole read, because ReadDicomFiberFile leaves setting the locale to its caller.
    LocaleSwitch localeSwitch("C");
    const auto bundles = ReadDicomFiberFile(GetInputLocation());
    return std::vector<itk::SmartPointer<BaseData>>(bundles.begin(), bundles.end());
  }
}
