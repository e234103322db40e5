#pragma once

#include <usModuleActivator.h>

namespace mitk
{
  class CustomMimeType;
}

namespace Orvek
{
  namespace IO
  {
    class BoundingObjectReader;
    class BoundingObjectWriter;
    class DataNodeGroupReader;
    class DataNodeGroupWriter;
    class DicomWriter;
    class FDFReader;
    class VFFReader;
    class RGBNiftiFileReader;

    // Starts the module "OrvekIO": registers the selection-object, node-group, FDF, VFF and
    // RGB NIfTI mime types (ranking 1) and creates the readers and writers, which register
    // themselves. Unload deletes them, which withdraws them. The destructor releases nothing:
    // at process exit it can run before the framework stops the module, so everything is
    // released by Unload alone.
    class IOModuleActivator : public us::ModuleActivator
    {
    public:
      IOModuleActivator();
      ~IOModuleActivator() override;

      void Load(us::ModuleContext* context) override;
      void Unload(us::ModuleContext* context) override;

    private:
      BoundingObjectReader* m_BoundingObjectReader = nullptr;
      BoundingObjectWriter* m_BoundingObjectWriter = nullptr;
      DataNodeGroupReader* m_DataNodeGroupReader = nullptr;
      DataNodeGroupWriter* m_DataNodeGroupWriter = nullptr;
      DicomWriter* m_DicomWriter = nullptr;
      FDFReader* m_FDFReader = nullptr;
      VFFReader* m_VFFReader = nullptr;
      RGBNiftiFileReader* m_RGBNiftiReader = nullptr;
      // The registered copies of the mime types.
      mitk::CustomMimeType* m_MimeTypes[5] = {};
    };
  }
}
