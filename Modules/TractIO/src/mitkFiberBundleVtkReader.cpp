/*
 * Reads a VTK fiber file into a filtered fiber bundle through ReadVtkFiberFile, under the C
 * locale, and returns it as the single result. Unlike the .tck and .trk readers, it does not check
 * the extension here.
 */
#include "mitkFiberBundleVtkReader.h"

#include "mitkTractIOMimeTypes.h"
#include "mitkTractIOPaths.h"
#include "mitkVtkFiberFile.h"

#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

namespace mitk
{
  FiberBundleVtkReader::FiberBundleVtkReader()
    : AbstractFileReader(TractIOMimeTypes::FIBERBUNDLE_VTK_MIMETYPE(), "VTK Fiber Bundle Reader")
  {
    RegisterService();
  }

  FiberBundleVtkReader::FiberBundleVtkReader(const FiberBundleVtkReader& other) : AbstractFileReader(other) {}

  FiberBundleVtkReader::~FiberBundleVtkReader() = default;

  FiberBundleVtkReader* FiberBundleVtkReader::Clone() const { return new FiberBundleVtkReader(*this); }

  std::vector<itk::SmartPointer<BaseData>> FiberBundleVtkReader::DoRead()
  {
    LocaleSwitch localeSwitch("C");
    const std::string path = GetInputLocation();
    MITK_INFO << "Loading tractogram (VTK format): " << FileNamePart(path);

    FilteredFiberBundle::Pointer bundle = ReadVtkFiberFile(path);
    MITK_INFO << "Fiber bundle read";
    return {bundle.GetPointer()};
  }
}
