-- param @testgroup = 'SCREEN'
-- param @labid
-- param @labcode = 'KORVID'
-- param @status = null
-- param @histories = 'N'
--
-- Current screening results of a sample: the run whose test has the given
-- status (the latest such run), else the latest run. @histories = 'Y'
-- answers every run, latest first. Only the screening group keeps rating
-- results here.
SELECT raise_error('Test group ''' || coalesce(@testgroup, 'null') || ''' has no rating results')
WHERE upper(trim(coalesce(@testgroup, ''))) <> 'SCREEN';

SELECT sc.lab_id         AS LAB_ID,
       sc.run_no         AS RUN_NO,
       t.status          AS STATUS,
       t.priority        AS PRIORITY,
       sc.APPEARANCE     AS APPEARANCE,
       sc.ODOR           AS ODOR,
       sc.H2O_FREE       AS H2O_FREE,
       sc.H2O_EMUL       AS H2O_EMUL,
       sc.DIRT           AS DIRT,
       sc.DEBRIS         AS DEBRIS,
       sc.SILT           AS SILT,
       sc.PRECIPITATE    AS PRECIPITATE,
       sc.BABBITT        AS BABBITT,
       sc.WHITE_METAL    AS WHITE_METAL,
       sc.STATUS_VISUAL  AS STATUS_VISUAL,
       sc.STATUS_SPAT    AS STATUS_SPAT,
       sc.STATUS_IMAGE   AS STATUS_IMAGE,
       sc.COMPLETED      AS COMPLETED,
       sc.emp_num        AS EMP_NUM,
       sc.date_updated   AS DATE_UPDATED
FROM lab__testgroup_screen sc
JOIN lab__lab_tracking t
  ON t.lab_id = sc.lab_id AND t.test_group = 'SCREEN' AND t.run_no = sc.run_no
JOIN lab__samples s ON s.lab_id = sc.lab_id
WHERE sc.lab_id = @labid
  AND s.lab_code = trim(@labcode)
  AND (upper(trim(coalesce(@histories, 'N'))) = 'Y'
       OR sc.run_no = coalesce(
            (SELECT max(t2.run_no) FROM lab__lab_tracking t2
             WHERE t2.lab_id = sc.lab_id AND t2.test_group = 'SCREEN' AND t2.status = trim(@status)),
            (SELECT max(t3.run_no) FROM lab__lab_tracking t3
             WHERE t3.lab_id = sc.lab_id AND t3.test_group = 'SCREEN')))
ORDER BY sc.run_no DESC;
