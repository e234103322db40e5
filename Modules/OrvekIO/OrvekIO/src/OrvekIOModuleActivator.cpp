#include "OrvekIOModuleActivator.h"

#include "BoundingObject/OrvekBoundingObjectReader.h"
#include "BoundingObject/OrvekBoundingObjectWriter.h"
#include "DataNodeGroup/OrvekDataNodeGroupReader.h"
#include "DataNodeGroup/OrvekDataNodeGroupWriter.h"
#include "Dicom/OrvekDicomWriter.h"
#include "FDFLoader/OrvekFDFReader.h"
#include "OrvekIOMimeTypes.h"
#include "RGBNiftiReader/OrvekRGBNiftiFileReader.h"
#include "VFFLoader/OrvekVFFReader.h"

#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

#include <itkGDCMImageIOFactory.h>

US_INITIALIZE_MODULE(OrvekIO)

namespace Orvek
{
  namespace IO
  {
    IOModuleActivator::IOModuleActivator() = default;
    IOModuleActivator::~IOModuleActivator() = default;

    void IOModuleActivator::Load(us::ModuleContext* context)
    {
      // The DICOM image export writes through this image IO.
      itk::GDCMImageIOFactory::RegisterOneFactory();

      us::ServiceProperties properties;
      properties[us::ServiceConstants::SERVICE_RANKING()] = 1;
      for (const mitk::CustomMimeType& type : {GetBoundingObjectMimeType(), GetDataNodeGroupMimeType(),
                                               GetFDFImageMimeType(), GetVFFImageMimeType(),
                                               GetRGBNiftiImageMimeType()})
      {
        m_MimeTypes.emplace_back(type.Clone());
        m_MimeTypeRegistrations.push_back(context->RegisterService<mitk::CustomMimeType>(m_MimeTypes.back().get(), properties));
      }

      m_BoundingObjectReader = std::make_unique<BoundingObjectReader>();
      m_BoundingObjectWriter = std::make_unique<BoundingObjectWriter>();
      m_DataNodeGroupReader = std::make_unique<DataNodeGroupReader>();
      m_DataNodeGroupWriter = std::make_unique<DataNodeGroupWriter>();
      m_DicomWriter = std::make_unique<DicomWriter>();
      m_FDFReader = std::make_unique<FDFReader>();
      m_VFFReader = std::make_unique<VFFReader>();
      m_RGBNiftiReader = std::make_unique<RGBNiftiFileReader>();
    }

    void IOModuleActivator::Unload(us::ModuleContext*)
    {
      m_BoundingObjectReader.reset();
      m_BoundingObjectWriter.reset();
      m_DataNodeGroupReader.reset();
      m_DataNodeGroupWriter.reset();
      m_DicomWriter.reset();
      m_FDFReader.reset();
      m_VFFReader.reset();
      m_RGBNiftiReader.reset();
      // The mime types go with the code that defines them.
      for (auto& registration : m_MimeTypeRegistrations)
        registration.Unregister();
      m_MimeTypeRegistrations.clear();
      m_MimeTypes.clear();
    }
  }
}

US_EXPORT_MODULE_ACTIVATOR(OrvekIO, Orvek::IO::IOModuleActivator)
