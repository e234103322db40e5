/*
 * VtkErrorCapture swaps VTK's process-wide output window for a VtkCaptureOutputWindow and observes
 * the given object's error and warning events for as long as it lives; Errors joins the observed
 * messages and the window's messages with "; ". The constructor and destructor pair the swap and
 * its undo, so a capture belongs in a local scope around one algorithm's run.
 */
#pragma once

// Collects the error messages of a VTK algorithm while it lives: those the algorithm reports
// (observed, so not printed) and those that go to VTK's output window (errors, and warnings
// that speak of an error, such as a legacy reader's "Error reading ascii data").

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkObject.h>
#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include <string>

namespace mitk
{
  class VtkCaptureOutputWindow : public vtkOutputWindow
  {
  public:
    static VtkCaptureOutputWindow* New()
    {
      auto* result = new VtkCaptureOutputWindow;
      result->InitializeObjectBase();
      return result;
    }
    vtkTypeMacro(VtkCaptureOutputWindow, vtkOutputWindow);

    // Plain text and debug messages are dropped.
    void DisplayText(const char*) override {}
    void DisplayErrorText(const char* text) override { Add(text); }
    void DisplayWarningText(const char* text) override { AddIfError(text); }
    void DisplayGenericWarningText(const char* text) override { AddIfError(text); }
    void DisplayDebugText(const char*) override {}

    std::string errors;

  private:
    void AddIfError(const char* text)
    {
      // Matching "rror" catches both "Error" and "error".
      if (text && std::string(text).find("rror") != std::string::npos)
        Add(text);
    }
    void Add(const char* text)
    {
      std::string line = text ? text : "";
      // Trailing newlines and spaces are trimmed first, then only the last line is kept;
      // "header\nError reading ascii data\n" becomes "Error reading ascii data".
      while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
      const auto cut = line.find_last_of('\n');
      if (cut != std::string::npos)
        line = line.substr(cut + 1);
      if (!errors.empty())
        errors += "; ";
      errors += line;
    }
  };

  class VtkErrorCapture
  {
  public:
    explicit VtkErrorCapture(vtkObject* object) : m_Object(object)
    {
      m_PreviousWindow = vtkOutputWindow::GetInstance();
      m_Window = vtkSmartPointer<VtkCaptureOutputWindow>::New();
      // The output window is global, so messages from any VTK object during the capture's life
      // land here, not only those from object.
      vtkOutputWindow::SetInstance(m_Window);
      m_Command = vtkSmartPointer<vtkCallbackCommand>::New();
      m_Command->SetClientData(this);
      m_Command->SetCallback(&VtkErrorCapture::OnEvent);
      // The tags are kept so the destructor removes exactly these two observers.
      m_ErrorTag = object->AddObserver(vtkCommand::ErrorEvent, m_Command);
      m_WarningTag = object->AddObserver(vtkCommand::WarningEvent, m_Command);
    }
    ~VtkErrorCapture()
    {
      m_Object->RemoveObserver(m_ErrorTag);
      m_Object->RemoveObserver(m_WarningTag);
      // Restoring the saved window ends the redirect; nested captures restore in reverse order
      // because locals are destroyed in reverse.
      vtkOutputWindow::SetInstance(m_PreviousWindow);
    }
    // Copying is deleted because the command holds this as client data and the destructor undoes a
    // global swap.
    VtkErrorCapture(const VtkErrorCapture&) = delete;
    VtkErrorCapture& operator=(const VtkErrorCapture&) = delete;

    bool HasError() const { return !Errors().empty(); }
    std::string Errors() const
    {
      if (m_Window->errors.empty())
        return m_Errors;
      // An observed "A" and a window message "B" give "A; B".
      return m_Errors.empty() ? m_Window->errors : m_Errors + "; " + m_Window->errors;
    }

  private:
    static void OnEvent(vtkObject*, unsigned long event, void* clientData, void* callData)
    {
      auto* self = static_cast<VtkErrorCapture*>(clientData);
      // Warning events are observed only to silence them; just error events are recorded.
      if (event != vtkCommand::ErrorEvent)
        return;
      std::string text = callData ? static_cast<const char*>(callData) : "";
      while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
      if (!self->m_Errors.empty())
        self->m_Errors += "; ";
      self->m_Errors += text;
    }

    // Not owned; the object must outlive the capture, since the destructor removes the observers
    // from it.
    vtkObject* m_Object;
    vtkSmartPointer<vtkOutputWindow> m_PreviousWindow;
    vtkSmartPointer<VtkCaptureOutputWindow> m_Window;
    vtkSmartPointer<vtkCallbackCommand> m_Command;
    unsigned long m_ErrorTag = 0;
    unsigned long m_WarningTag = 0;
    std::string m_Errors;
  };
}
