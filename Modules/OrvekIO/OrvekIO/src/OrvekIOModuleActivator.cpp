/*
 * Module activator that, on Load, registers this library's mime types as services and constructs
 * its readers and writers, then deletes all of them on Unload. The mime types are cloned onto the
 * heap, and the activator owns those clones until Unload. The readers and writers register
 * themselves when constructed, so creating them is all Load has to do.
 */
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

#include <mitkCustomMimeType.h>

#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usServiceConstants.h>

#include <itkGDCMImageIOFactory.h>

// Names the module so that us::GetModuleContext, which the raw and NIfTI read helpers call,
// resolves to this library's context.
US_INITIALIZE_MODULE(OrvekIO)

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      // Deletes a member pointer and sets it to null, so a second Unload only deletes null, which
      // does nothing.
      template <typename T>
      void Delete(T*& object)
      {
        delete object;
        object = nullptr;
      }
    }

    IOModuleActivator::IOModuleActivator() = default;
    IOModuleActivator::~IOModuleActivator() {}

    void IOModuleActivator::Load(us::ModuleContext* context)
    {
      // The DICOM image export writes through this image IO.
      itk::GDCMImageIOFactory::RegisterOneFactory();

      us::ServiceProperties properties;
      // The same ranking of 1 goes to every mime type registered in the loop below.
      properties[us::ServiceConstants::SERVICE_RANKING()] = 1;
      const mitk::CustomMimeType types[] = {GetBoundingObjectMimeType(), GetDataNodeGroupMimeType(),
                                            GetFDFImageMimeType(), GetVFFImageMimeType(), GetRGBNiftiImageMimeType()};
      // The count 5 must match both the types array and the size of m_MimeTypes.
      for (std::size_t i = 0; i < 5; ++i)
      {
        // The registered service object must outlive this function, so each stack-built type is
        // cloned and the clone is kept until Unload deletes it.
        m_MimeTypes[i] = types[i].Clone();
        context->RegisterService<mitk::CustomMimeType>(m_MimeTypes[i], properties);
      }

      m_BoundingObjectReader = new BoundingObjectReader();
      m_BoundingObjectWriter = new BoundingObjectWriter();
      m_DataNodeGroupReader = new DataNodeGroupReader();
      m_DataNodeGroupWriter = new DataNodeGroupWriter();
      m_DicomWriter = new DicomWriter();
      m_FDFReader = new FDFReader();
      m_VFFReader = new VFFReader();
      m_RGBNiftiReader = new RGBNiftiFileReader();
    }

    void IOModuleActivator::Unload(us::ModuleContext*)
    {
      Delete(m_BoundingObjectReader);
      Delete(m_BoundingObjectWriter);
      Delete(m_DataNodeGroupReader);
      Delete(m_DataNodeGroupWriter);
      Delete(m_DicomWriter);
      Delete(m_FDFReader);
      Delete(m_VFFReader);
      Delete(m_RGBNiftiReader);
      // The framework withdraws the mime-type services when the module stops, right after this.
      for (auto*& type : m_MimeTypes)
        Delete(type);
    }
  }
}

// Exports the activator so that the framework calls Load and Unload when the module starts and
// stops.
US_EXPORT_MODULE_ACTIVATOR(OrvekIO, Orvek::IO::IOModuleActivator)
