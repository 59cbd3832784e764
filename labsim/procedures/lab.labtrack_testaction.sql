-- param @labnumber = null
-- param @labid = null
-- param @empnum = null
-- param @labcode = 'KORVID'
-- param @testgrp
-- param @testaction
--
-- Records a test action (lab__test_actions) on the latest run of a
-- sample's test; the sample is named by work order (@labnumber) or by
-- laboratory id. The action sets the test's status.
-- Answer, one row: LAB_STATUS, SAMPLE_PRIORITY, LAB_ID, RUN_NO.
DROP TABLE IF EXISTS temp.act_target;
CREATE TEMP TABLE act_target AS
SELECT t.lab_id AS lab_id, t.test_group AS test_group, max(t.run_no) AS run_no
FROM lab__lab_tracking t
JOIN lab__samples s ON s.lab_id = t.lab_id
WHERE (s.work_order_no = trim(@labnumber) OR s.lab_id = @labid)
  AND s.lab_code = trim(@labcode)
  AND t.test_group = trim(@testgrp)
GROUP BY t.lab_id, t.test_group
ORDER BY t.lab_id
LIMIT 1;

SELECT raise_error('Sample ' || coalesce(@labnumber, @labid, 'null') || ' has no '
                   || coalesce(@testgrp, 'null') || ' test')
WHERE NOT EXISTS (SELECT 1 FROM act_target);
SELECT raise_error('Unknown test action ''' || coalesce(@testaction, 'null') || '''')
WHERE NOT EXISTS (SELECT 1 FROM lab__test_actions WHERE test_action = trim(@testaction));

UPDATE lab__lab_tracking
SET status = (SELECT new_status FROM lab__test_actions WHERE test_action = trim(@testaction)),
    test_action = (SELECT test_action FROM lab__test_actions WHERE test_action = trim(@testaction)),
    emp_num = coalesce(@empnum, emp_num),
    date_completed = CASE
        WHEN (SELECT new_status FROM lab__test_actions WHERE test_action = trim(@testaction)) = 'READY'
        THEN NULL ELSE now_text() END
WHERE (lab_id, test_group, run_no) = (SELECT lab_id, test_group, run_no FROM act_target);

SELECT t.status    AS LAB_STATUS,
       t.priority  AS SAMPLE_PRIORITY,
       t.lab_id    AS LAB_ID,
       t.run_no    AS RUN_NO
FROM lab__lab_tracking t
JOIN act_target a ON a.lab_id = t.lab_id AND a.test_group = t.test_group AND a.run_no = t.run_no;
