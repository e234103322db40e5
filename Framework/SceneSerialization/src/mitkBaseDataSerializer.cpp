/*
 * Common machinery of the data serializers: the base Serialize only reports that there is no
 * serializer, and the protected helpers do the rest. They build a file name from a random prefix
 * and the node's cleaned hint, save through IOUtil, and turn any failure into a log entry plus a
 * failure reason. Subclasses call SaveInWorkingDirectory with their data cast to the expected
 * class, or with null when that cast failed.
 */
#include "mitkBaseDataSerializer.h"

#include "mitkIOUtil.h"
#include "mitkLog.h"

#include <cctype>
#include <filesystem>
#include <random>

namespace mitk
{
  std::string BaseDataSerializer::Serialize()
  {
    // The reason names the held data's class, or "(none)" when no data was set.
    const std::string type = m_Data ? m_Data->GetNameOfClass() : "(none)";
    MITK_ERROR << "No serializer for data of type " << type << " (" << GetNameOfClass() << " writes nothing)";
    SetFailureReason("no serializer for data of type " + type);
    return std::string();
  }

  std::string BaseDataSerializer::SafeFilenameHint(const std::string& name)
  {
    std::string hint = name;
    // The cast keeps the argument in the range std::isalnum accepts. For example, "Liver seg.1"
    // becomes "Liver_seg_1" and "../x" becomes "___x".
    for (char& c : hint)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        c = '_';
    return hint;
  }

  std::string BaseDataSerializer::GetUniqueFilenameInWorkingDirectory()
  {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    // letters holds 62 characters plus the terminating NUL, so the distribution picks indices 0 to
    // 61.
    std::uniform_int_distribution<int> pick(0, sizeof(letters) - 2);
    for (;;)
    {
      std::string name;
      for (int i = 0; i < 10; ++i)
        name += letters[pick(generator)];
      bool taken = false;
      std::error_code error;
      // A prefix match counts as taken, so no existing entry begins with the returned name. If the
      // directory cannot be listed, the error_code form gives an empty range, and the first name
      // drawn is returned.
      for (const auto& entry : std::filesystem::directory_iterator(m_WorkingDirectory, error))
        if (entry.path().filename().string().compare(0, name.size(), name) == 0)
        {
          taken = true;
          break;
        }
      if (!taken)
        return name;
    }
  }

  std::string BaseDataSerializer::NewFilename(const std::string& extension)
  {
    return GetUniqueFilenameInWorkingDirectory() + "_" + SafeFilenameHint(GetFilenameHint()) + extension;
  }

  std::string BaseDataSerializer::SaveAs(const BaseData* data, const std::string& filename)
  {
    try
    {
      IOUtil::Save(data, GetWorkingDirectory() + "/" + filename);
    }
    catch (const std::exception& e)
    {
      const std::string message = e.what();
      // An empty message would look like success to callers, which test the result for "".
      return message.empty() ? "the writer gave no reason" : message;
    }
    return std::string();
  }

  std::string BaseDataSerializer::SaveInWorkingDirectory(const BaseData* data, const std::string& typeName,
                                                         const std::string& extension)
  {
    // Cleared first, so a success after an earlier failure leaves no stale reason behind.
    SetFailureReason(std::string());
    if (!data)
    {
      // data is null here, so the log shows the address of the held data instead.
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData()) << " is not an mitk::" << typeName
                 << ". Cannot serialize as " << typeName << ".";
      SetFailureReason("the data is not of type " + typeName);
      return std::string();
    }
    const std::string filename = NewFilename(extension);
    const std::string error = SaveAs(data, filename);
    if (!error.empty())
    {
      MITK_ERROR << " Error serializing object at " << static_cast<const void*>(data) << " to " << GetWorkingDirectory()
                 << "/" << filename << ": " << error;
      SetFailureReason(error);
      return std::string();
    }
    return filename;
  }
}
