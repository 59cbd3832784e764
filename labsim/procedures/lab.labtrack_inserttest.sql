-- param @labnumber
-- param @labcode = 'KORVID'
-- param @testgrp
-- param @class = null
-- param @comments = null
-- param @return_status = 'N'
--
-- Orders a repeat of a test for a sample (by work order): a new run, one
-- above the latest, READY, with the latest run's priority. When the sample
-- already has an outstanding run of that test, no run is added and that
-- run is answered. A new screening run gets its results row at once, every
-- check outstanding (-1), as the station reads and saves that row. Answer,
-- one row: STATUS, LAB_ID, RUN_NO.
SELECT raise_error('Sample ' || coalesce(@labnumber, 'null') || ' does not exist')
WHERE NOT EXISTS (SELECT 1 FROM lab__samples
                  WHERE work_order_no = trim(@labnumber) AND lab_code = trim(@labcode));
SELECT raise_error('Test group ''' || coalesce(@testgrp, 'null') || ''' does not exist')
WHERE NOT EXISTS (SELECT 1 FROM lab__test_groups WHERE test_group = trim(@testgrp));

DROP TABLE IF EXISTS temp.ins_target;
CREATE TEMP TABLE ins_target AS
SELECT s.lab_id AS lab_id,
       (SELECT g.test_group FROM lab__test_groups g WHERE g.test_group = trim(@testgrp)) AS test_group,
       (SELECT max(t.run_no) FROM lab__lab_tracking t
        WHERE t.lab_id = s.lab_id AND t.test_group = trim(@testgrp) AND t.status = 'READY') AS open_run,
       coalesce((SELECT max(t.run_no) FROM lab__lab_tracking t
                 WHERE t.lab_id = s.lab_id AND t.test_group = trim(@testgrp)), 0) AS last_run
FROM lab__samples s
WHERE s.work_order_no = trim(@labnumber) AND s.lab_code = trim(@labcode);

SELECT print('Sample ' || trim(@labnumber) || ' has an outstanding ' || test_group
             || ' test already (run ' || open_run || ')')
FROM ins_target WHERE open_run IS NOT NULL;

INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, test_class, comments, date_inserted)
SELECT i.lab_id, i.test_group, i.last_run + 1, 'READY',
       coalesce((SELECT t.priority FROM lab__lab_tracking t
                 WHERE t.lab_id = i.lab_id AND t.test_group = i.test_group AND t.run_no = i.last_run),
                'NORMAL'),
       (SELECT t.desired_weight FROM lab__lab_tracking t
        WHERE t.lab_id = i.lab_id AND t.test_group = i.test_group AND t.run_no = i.last_run),
       nullif(trim(@class), ''), @comments, now_text()
FROM ins_target i
WHERE i.open_run IS NULL;

INSERT OR IGNORE INTO lab__testgroup_screen (lab_id, run_no, STATUS_VISUAL, STATUS_SPAT, STATUS_IMAGE)
SELECT i.lab_id, i.last_run + 1, -1, -1, -1
FROM ins_target i
WHERE i.open_run IS NULL AND upper(i.test_group) = 'SCREEN';

SELECT t.status  AS STATUS,
       t.lab_id  AS LAB_ID,
       t.run_no  AS RUN_NO
FROM lab__lab_tracking t
JOIN ins_target i ON i.lab_id = t.lab_id AND i.test_group = t.test_group
WHERE t.run_no = coalesce(i.open_run, i.last_run + 1);
