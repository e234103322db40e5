#pragma once

#include "mitkBaseData.h"
#include "mitkCommon.h"

#include <string>

namespace mitk
{
  // Stores one data object as a file in a scene's working directory. The scene writer finds
  // the serializer of a data object through the image toolkit's object factories under the
  // data's class name followed by "Serializer" (see MITK_REGISTER_SERIALIZER), sets data,
  // file-name hint and working directory, and calls Serialize once.
  class BaseDataSerializer : public itk::Object
  {
  public:
    mitkClassMacroItkParent(BaseDataSerializer, itk::Object);

    void SetData(const BaseData* data) { m_Data = data; }
    const BaseData* GetData() const { return m_Data; }
    // A name derived from the node to use in the file name; SaveInWorkingDirectory uses it as
    // SafeFilenameHint gives it.
    void SetFilenameHint(const std::string& hint) { m_FilenameHint = hint; }
    const std::string& GetFilenameHint() const { return m_FilenameHint; }
    void SetWorkingDirectory(const std::string& directory) { m_WorkingDirectory = directory; }
    const std::string& GetWorkingDirectory() const { return m_WorkingDirectory; }

    // Writes the data into the working directory and returns the file's name relative to that
    // directory, or "" when nothing was written. Must not throw. The base writes nothing.
    virtual std::string Serialize();

    // The name with every character outside [A-Za-z0-9_] replaced by '_', so that a file name
    // made from it stays inside the working directory.
    static std::string SafeFilenameHint(const std::string& name);

  protected:
    BaseDataSerializer() = default;
    ~BaseDataSerializer() override = default;

    // A random name of ten letters and digits that no entry of the working directory starts
    // with; serializers put it in front of their file names.
    std::string GetUniqueFilenameInWorkingDirectory();

    // Saves the data through the framework's generic save as a file of the extension in the
    // working directory and returns the file's name, or logs why not and returns "". Null data
    // stands for data that is not of the class named by typeName.
    std::string SaveInWorkingDirectory(const BaseData* data, const std::string& typeName, const std::string& extension);

  private:
    BaseData::ConstPointer m_Data;
    std::string m_FilenameHint;
    std::string m_WorkingDirectory;
  };
}
