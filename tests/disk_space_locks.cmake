# Read by CTest after the discovered tests. Tests that set a bound from the disk's free space do
# not run beside the one that fills several GiB of the same disk and frees them at once, which
# would move their bound while they run.
set_tests_properties(Extraction.ABombStopsAtTheDisksReserveOrTheLargestOutput
                     UpdateRun.HostileAnswersAndPlantedLinksChangeNothingAndSayWhy
                     SyncProcess.AFullClientArchiveOf3GiBSurvivesALineThatDropsTwice
                     PROPERTIES RESOURCE_LOCK disk_space)
