' LEGACY.BAS - loaded before every script a task runs. Its routines read and change the
' running task through CurrentTask.TaskData, one value a line.

' Lines of the task record text.
Const tvName = 1, tvNextRun = 2, tvRepeat = 3, tvInterval = 4, tvUnit = 5, tvActive = 6
Const tvScheduleOptions = 8, tvStepCount = 11

' Frequency units.
Const tvMinutes = 0, tvHours = 1, tvDays = 2, tvWeeks = 3, tvWeekdays = 4, tvWeekendDays = 5
Const tvBiWeeks = 6, tvMonths = 7, tvQuarters = 8, tvYears = 9, tvSeconds = 10

' Line n of the task record text (1 is the name).
Function TaskLine(n)
    Dim lines
    lines = Split(CurrentTask.TaskData, vbCrLf)
    If n < 1 Or n > UBound(lines) Then Err.Raise 9, , "The task record has no line " & n
    TaskLine = lines(n - 1)
End Function

' Replaces line n of the task record text.
Sub SetTaskLine(n, value)
    Dim lines
    lines = Split(CurrentTask.TaskData, vbCrLf)
    If n < 1 Or n > UBound(lines) Then Err.Raise 9, , "The task record has no line " & n
    lines(n - 1) = CStr(value)
    CurrentTask.TaskData = Join(lines, vbCrLf)
End Sub

' The task's step lines, as an array from 0.
Function TaskSteps()
    Dim count, i, steps()
    count = CLng(TaskLine(tvStepCount))
    If count = 0 Then
        TaskSteps = Array()
        Exit Function
    End If
    ReDim steps(count - 1)
    For i = 1 To count
        steps(i - 1) = TaskLine(tvStepCount + i)
    Next
    TaskSteps = steps
End Function

' Runs the task every interval units from now on (see the frequency units above).
Sub SetSchedule(interval, unit)
    SetTaskLine tvRepeat, 1
    SetTaskLine tvInterval, interval
    SetTaskLine tvUnit, unit
End Sub

' Ends the run after the script: the task ends as stopped, not failed.
Sub StopTask()
    CurrentTask.Continue = False
End Sub
