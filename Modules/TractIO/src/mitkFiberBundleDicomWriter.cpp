/*
 * Writes a fiber bundle as a DICOM Tractography Results file with the dcmtract library. Write
 * reads the "DICOM." properties that ReadDicomFiberFile stores, making new UIDs where they are
 * missing, then builds the results object and one track set. Each fiber becomes a track from a
 * buffer that must outlive the save. SaveFile then writes everything to the FiberOutputFile's
 * temporary path, and the file is committed only when that succeeds.
 */
#include "mitkFiberBundleDicomWriter.h"

#include "mitkFiberOutputFile.h"
#include "mitkTractIOMimeTypes.h"

#include <FiberKernels.h>
#include <mitkException.h>
#include <mitkFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcwcache.h>
#include <dcmtk/dcmiod/iodreferences.h>
#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrackset.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  namespace
  {
    const char* const Organisation = "Dravo";
    const char* const Description = "Tractogram processed with Axonel";

    // Returns the string property, or "-" for a null list or a failed lookup, which matches what
    // ReadDicomFiberFile stores when a DICOM field gives nothing.
    std::string Property(const PropertyList* properties, const char* name)
    {
      std::string value = "-";
      if (!properties || !properties->GetStringProperty(name, value))
        value = "-";
      return value;
    }

    // The stored UID, or a new one where the bundle carries none ("-" or empty).
    std::string UidOrNew(const std::string& stored, const char* root)
    {
      if (!stored.empty() && stored != "-")
        return stored;
      // 100 bytes exceed the 64 characters DICOM allows in a UID; the text is copied into the
      // returned string before the buffer goes out of scope.
      char uid[100];
      return dcmGenerateUniqueIdentifier(uid, root);
    }

    // Writes the file as TrcTractographyResults::saveFile does (the same bytes), but flushes it
    // before the library closes it: the library's close does not tell whether the last buffered
    // bytes were written, so a full disk left a cut file reported as saved. "" or why not: the
    // system's reason where a write to the file failed (also in `error`, else 0), else the
    // library's.
    std::string SaveFile(TrcTractographyResults& results, const std::string& path, int& error)
    {
      error = 0;
      DcmFileFormat file;
      // The dataset is filled before the file is opened, so a library failure here leaves no file
      // behind and error stays 0.
      OFCondition status = results.writeDataset(*file.getDataset());
      if (status.bad())
        return status.text();
      FILE* stream = std::fopen(path.c_str(), "wb");
      if (!stream)
      {
        error = errno;
        return std::strerror(error);
      }
      // The stream closes the file.
      DcmOutputFileStream out(stream);
      DcmWriteCache cache;
      file.transferInit();
      // Cleared so that any errno seen after the write comes from the write itself, not from an
      // earlier call.
      errno = 0;
      status = file.write(out, EXS_LittleEndianExplicit, EET_UndefinedLength, &cache, EGL_recalcGL, EPD_noChange, 0,
                          0, 0, EWM_createNewMeta);
      file.transferEnd();
      // A failed write with the stream's error flag set counts as the system's failure: errno is
      // taken, or EIO when errno stayed 0. A good write is flushed, so a full disk shows up here
      // rather than in the unchecked close.
      if (status.bad() && std::ferror(stream))
        error = errno ? errno : EIO;
      else if (status.good() && std::fflush(stream) != 0)
        error = errno;
      if (error)
        return std::strerror(error);
      return status.bad() ? status.text() : std::string();
    }
  }

  FiberBundleDicomWriter::FiberBundleDicomWriter()
    : AbstractFileWriter("FiberBundle", TractIOMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Writer")
  {
    RegisterService();
  }

  FiberBundleDicomWriter::FiberBundleDicomWriter(const FiberBundleDicomWriter& other) : AbstractFileWriter(other) {}

  FiberBundleDicomWriter::~FiberBundleDicomWriter() = default;

  FiberBundleDicomWriter* FiberBundleDicomWriter::Clone() const { return new FiberBundleDicomWriter(*this); }

  void FiberBundleDicomWriter::Write()
  {
    const auto* bundle = InputAs<FiberBundle>(*this, "a DICOM tractogram", "it is not a fiber bundle.");
    vtkPolyData* polyData = bundle->GetFiberPolyData();
    const PropertyList* properties = bundle->GetPropertyList();
    const std::string patientId = Property(properties, "DICOM.patient_id");
    const std::string patientName = Property(properties, "DICOM.patient_name");
    // A bundle read from DICOM keeps its study, series, referenced instance and frame of
    // reference. A bundle from another format gets new UIDs on every call, so two writes of it
    // land in different studies.
    const std::string study = UidOrNew(Property(properties, "DICOM.study_instance_uid"), SITE_STUDY_UID_ROOT);
    const std::string series = UidOrNew(Property(properties, "DICOM.series_instance_uid"), SITE_SERIES_UID_ROOT);
    const std::string referencedInstance =
      UidOrNew(Property(properties, "DICOM.sop_instance_uid"), SITE_INSTANCE_UID_ROOT);
    const std::string frameOfReference =
      UidOrNew(Property(properties, "DICOM.frame_of_reference_uid"), SITE_INSTANCE_UID_ROOT);
    const std::string algoValue = Property(properties, "DICOM.algo_code.value");
    const std::string algoMeaning = Property(properties, "DICOM.algo_code.meaning");
    const std::string modelValue = Property(properties, "DICOM.model_code.value");
    const std::string modelMeaning = Property(properties, "DICOM.model_code.meaning");
    const std::string anatomyValue = Property(properties, "DICOM.anatomy.value");
    const std::string anatomyMeaning = Property(properties, "DICOM.anatomy.meaning");

    // Data goes to the temporary path, and Commit is reached only after SaveFile succeeds, so any
    // throw on the way leaves the output uncommitted.
    FiberOutputFile output(*this, ".dcm");
    LocaleSwitch localeSwitch("C");

    ContentIdentificationMacro content("1", "TRACTOGRAM", Description, Organisation);
    IODEnhGeneralEquipmentModule::EquipmentInfo equipment(Organisation, "dcmtract library", "0815", "3.6.7");
    IODReferences references;
    references.add(new IODImageReference(patientId.c_str(), study.c_str(), series.c_str(),
                                         referencedInstance.c_str(), UID_MRImageStorage));

    // The content date and time are the current UTC time as YYYYMMDD and HHMMSS. gmtime_r fills a
    // local struct instead of a shared one.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[20];
    char time[20];
    std::strftime(date, sizeof(date), "%Y%m%d", &utc);
    std::strftime(time, sizeof(time), "%H%M%S", &utc);

    TrcTractographyResults* created = nullptr;
    OFCondition status = TrcTractographyResults::create(content, date, time, equipment, references, created);
    std::unique_ptr<TrcTractographyResults> results(created);
    if (status.bad() || !results)
      mitkThrow() << "Unable to save tractography as DICOM file: " << status.text();

    results->getStudy().setStudyInstanceUID(study.c_str());
    results->getSeries().setSeriesInstanceUID(series.c_str());
    // Every written object is a new instance; the bundle's own instance stays referenced.
    char instance[100];
    results->getSOPCommon().setSOPInstanceUID(dcmGenerateUniqueIdentifier(instance, SITE_INSTANCE_UID_ROOT));

    // Anatomy, model and algorithm codes are the bundle's stored values, "-" when absent; the
    // coding schemes and the algorithm family are fixed.
    CodeWithModifiers anatomy("", "1-n", DCM_ModifierCodeSequence);
    anatomy.set(anatomyValue.c_str(), "SRT", anatomyMeaning.c_str());
    CodeSequenceMacro model(modelValue.c_str(), "DCM", modelMeaning.c_str());
    AlgorithmIdentificationMacro algorithm;
    algorithm.getAlgorithmNameCode().set(algoValue.c_str(), "DCM", algoMeaning.c_str());
    algorithm.getAlgorithmFamilyCode().set("113211", "DCM", "Deterministic Tracking Algorithm");
    algorithm.setAlgorithmName("Axonel");
    algorithm.setAlgorithmVersion("1.0");

    TrcTrackSet* trackSet = nullptr;
    status = results->addTrackSet("TRACTOGRAM", Description, anatomy, model, algorithm, trackSet);
    if (status.bad() || !trackSet)
      mitkThrow() << "Unable to save tractography as DICOM file: " << status.text();

    const Uint16 colour[3] = {30000, 0, 0};
    // The library may keep pointers into the buffers until the file is saved. The cells are read
    // from the line array itself: VTK's cell map refuses lines of one point (legal in every
    // tractogram format), and its cell access then has nothing to give.
    std::vector<std::vector<Float32>> buffers;
    const Orvek::Fiber::FiberSource fibers(polyData, nullptr);
    const vtkIdType numFibers = static_cast<vtkIdType>(bundle->GetNumFibers());
    // The loop stops at the smaller of the bundle's fiber count and the line array's cell count,
    // so neither count is indexed past.
    for (vtkIdType i = 0; i < numFibers && i < fibers.lines.NumberOfCells(); ++i)
    {
      // Sized at three floats per point of cell i. emplace_back may reallocate the outer vector,
      // but each inner buffer's heap block stays in place, so the pointers handed to earlier
      // tracks remain valid.
      std::vector<Float32>& buffer = buffers.emplace_back(static_cast<size_t>(3 * fibers.lines.Size(i)));
      const vtkIdType n = Orvek::Fiber::CopyFiber(fibers, i, buffer.data(), nullptr);
      TrcTrack* track = nullptr;
      status = trackSet->addTrack(buffer.data(), static_cast<size_t>(n), colour, 1, track);
      // One refused streamline aborts the whole write, naming its index and point count, before
      // anything is saved.
      if (status.bad())
        mitkThrow() << "Unable to save tractography as DICOM file: streamline " << i << " (" << n
                    << " points) is refused: " << status.text();
    }

    results->getFrameOfReference().setFrameOfReferenceUID(frameOfReference.c_str());
    results->getPatient().setPatientID(patientId.c_str());
    results->getPatient().setPatientName(patientName.c_str());
    results->getSeries().setSeriesDescription(Description);

    int systemError = 0;
    if (const std::string error = SaveFile(*results, output.GetTemporaryPath(), systemError); !error.empty())
    {
      // Left for the caller (IOUtil::Save tells a full disk by it).
      errno = systemError;
      mitkThrow() << "Cannot write \"" << output.GetPath() << "\": " << error;
    }
    output.Commit();
    MITK_INFO << "DICOM Fiber bundle written to " << output.GetPath();
  }
}
