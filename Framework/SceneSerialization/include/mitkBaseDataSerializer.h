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
    // directory, or "" when nothing was written (GetFailureReason says why). Must not throw. The
    // base writes nothing.
    virtual std::string Serialize();

    // Why the last Serialize wrote nothing, in words for the user (a writer's message, say);
    // empty after a success.
    const std::string& GetFailureReason() const { return m_FailureReason; }

    // The name with every character outside [A-Za-z0-9_] replaced by '_', so that a file name
    // made from it stays inside the working directory.
    static std::string SafeFilenameHint(const std::string& name);

  protected:
    BaseDataSerializer() = default;
    ~BaseDataSerializer() override = default;

    // A random name of ten letters and digits that no entry of the working directory starts
    // with; serializers put it in front of their file names.
    std::string GetUniqueFilenameInWorkingDirectory();

    // A new file name of the extension for the data: the unique name, "_", the safe file-name
    // hint, the extension.
    std::string NewFilename(const std::string& extension);

    // Saves the data through the framework's generic save (the writer chosen by the extension)
    // as the file of that name in the working directory; "" on success, else the writer's
    // message. Logs nothing; a failed save leaves no file.
    std::string SaveAs(const BaseData* data, const std::string& filename);

    // Saves the data as a new file of the extension (NewFilename, SaveAs) and returns the file's
    // name, or logs why not, sets the failure reason and returns "". Null data stands for data
    // that is not of the class named by typeName.
    std::string SaveInWorkingDirectory(const BaseData* data, const std::string& typeName, const std::string& extension);

    void SetFailureReason(const std::string& reason) { m_FailureReason = reason; }

  private:
    BaseData::ConstPointer m_Data;
    std::string m_FilenameHint;
    std::string m_WorkingDirectory;
    std::string m_FailureReason;
  };
}
