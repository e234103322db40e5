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
    MITK_ERROR << "No serializer for data of type " << (m_Data ? m_Data->GetNameOfClass() : "(none)")
               << " (" << GetNameOfClass() << " writes nothing)";
    return std::string();
  }

  std::string BaseDataSerializer::SafeFilenameHint(const std::string& name)
  {
    std::string hint = name;
    for (char& c : hint)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        c = '_';
    return hint;
  }

  std::string BaseDataSerializer::GetUniqueFilenameInWorkingDirectory()
  {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof(letters) - 2);
    for (;;)
    {
      std::string name;
      for (int i = 0; i < 10; ++i)
        name += letters[pick(generator)];
      bool taken = false;
      std::error_code error;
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

  std::string BaseDataSerializer::SaveInWorkingDirectory(const BaseData* data, const std::string& typeName,
                                                         const std::string& extension)
  {
    if (!data)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData()) << " is not an mitk::" << typeName
                 << ". Cannot serialize as " << typeName << ".";
      return std::string();
    }
    const std::string filename =
      GetUniqueFilenameInWorkingDirectory() + "_" + SafeFilenameHint(GetFilenameHint()) + extension;
    const std::string fullname = GetWorkingDirectory() + "/" + filename;
    try
    {
      IOUtil::Save(data, fullname);
    }
    catch (const std::exception& e)
    {
      MITK_ERROR << " Error serializing object at " << static_cast<const void*>(data) << " to " << fullname << ": " << e.what();
      return std::string();
    }
    return filename;
  }
}
