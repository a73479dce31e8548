# Read by CTest after the discovered tests. Two tests set a bound from the disk's free space (what
# a run or an extraction may still write, at most 64 MiB on a disk already below its reserve); a
# test beside them that writes or frees tens of MiB of the same disk would move that bound while
# they run. Each such writer holds a lock of its own, so that the writers still run together, and
# the two bounded tests hold every writer's lock (and so never run together either).
set(disk_writers
    SyncProcess.AFullClientArchiveOf3GiBSurvivesALineThatDropsTwice
    DeltaUpdate.EveryKindOfLocalCopyEndsAsTheServersFileWithinItsBound
    DeltaUpdate.PartsTheServerGetsWrongGiveWayToTheWholeFile
    DeltaUpdate.TheListIsUsedOnlyWhenItsSignatureAndTheRunAllowIt
    Bzip2DecoderTest.DecodesEveryInputAsTheOneThreadStreamDoes
    Resume.AnUpdateOverALineThatDropsEveryMiBCompletes
    PublishChunks.EachRevisionsPatchHoldsAboutTheChangedBytesAndMakesTheFile
    PartsDiskBudget.FilesMadeAtOnceKeepTheFloorTogetherAndTheOneThatDoesNotFitSaysSo)
set(disk_bounded Extraction.ABombStopsAtTheDisksReserveOrTheLargestOutput
                 UpdateRun.HostileAnswersAndPlantedLinksChangeNothingAndSayWhy)
set(every_writers_lock)
foreach(writer IN LISTS disk_writers)
  set_tests_properties(${writer} PROPERTIES RESOURCE_LOCK disk_written_by_${writer})
  list(APPEND every_writers_lock disk_written_by_${writer})
endforeach()
set_tests_properties(${disk_bounded} PROPERTIES RESOURCE_LOCK "${every_writers_lock}")
